#pragma once

#include "kit/theme/w_color.h"
#include "kit/theme/w_text_style.h"
#include "kit/theme/w_theme_parts.h"

#include <QMarginsF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// A row of an optional leading view, a title over a description, and an optional trailing
// view, in a rounded box clipped to its corners. With `onTap` the box is a tappable surface.
class WListTile : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QWidget* leading = nullptr;
        QWidget* trailing = nullptr;
        std::optional<QString> title {};
        std::optional<QString> description {};
        QWidget* titleView = nullptr;
        QWidget* descriptionView = nullptr;
        std::optional<WTextStyle> titleStyle {};
        std::optional<WTextStyle> descriptionStyle {};
        std::optional<int> titleMaxLines {};
        std::optional<int> descriptionMaxLines {};
        std::optional<QMarginsF> contentPadding {};
        double horizontalGap = 0;
        double verticalGap = 0;
        std::optional<WColor> backgroundColor {};
        std::optional<double> borderWidth {};
        std::optional<WColor> borderColor {};
        std::optional<WShadowList> boxShadow {};
        double radius = 0;
        std::optional<double> borderRadius {};
        std::function<void()> onTap {};
        double pressedOpacity = 0.4;
    };
    explicit WListTile(Params params, QWidget* parent = nullptr);

    // The corner radius drawn: `borderRadius`, else `radius`.
    static double resolveRadius(const Params& params);
    // What the text column shows: "view", "text" or "" per part.
    QString titlePart() const { return m_titlePart; }
    QString descriptionPart() const { return m_descriptionPart; }
    bool isTappable() const { return m_tappable; }

private:
    QString m_titlePart;
    QString m_descriptionPart;
    bool m_tappable = false;
};

// The themed list tile: the title in `titleLargeMedium`, the description in `mainbodySmall`,
// `dropShadow2`, a 12 w gap and a `neutral9` fill unless given.
class TListTile : public WListTile {
    Q_OBJECT
public:
    explicit TListTile(Params params, QWidget* parent = nullptr);
    static Params withDefaults(Params params);
};
