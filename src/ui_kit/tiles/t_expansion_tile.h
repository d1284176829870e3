#pragma once

#include "ui_kit/media/player.h"

#include "kit/theme/w_color.h"
#include "kit/theme/w_text_style.h"
#include "kit/theme/w_theme_parts.h"

#include <QMarginsF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class MyExpansionTile;

// A card whose header toggles a body below a divider; the chevron turns to point up once open.
class TExpansionTile : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::optional<QString> title {};
        QWidget* titleView = nullptr;
        std::optional<WTextStyle> titleStyle {};
        QWidget* child = nullptr;
        QWidget* trailing = nullptr;
        bool expandable = true;
        bool initiallyExpanded = false;
        std::function<void(bool)> onExpansionChanged {};
        std::optional<QMarginsF> padding {}; // 16 w left and right, 16 h top
        std::optional<double> headerGap {}; // 32 h
        QWidget* divider = nullptr; // a 28 h TDivider
        std::function<QWidget*()> footerBuilder {};
        std::optional<WColor> backgroundColor {};
        std::optional<double> borderRadius {};
        std::optional<WShadowList> shadows {};
    };
    explicit TExpansionTile(Params params, QWidget* parent = nullptr);

    // The header's bottom padding at turn `t` (0 closed, 0.5 open).
    static double headerBottomPadding(double headerGap, double t);
    static QMarginsF resolvePadding(const std::optional<QMarginsF>& padding);

    MyExpansionTile* tile() const { return m_tile; }
    QWidget* footer() const { return m_footer; }
    double headerGap() const { return m_headerGap; }
    // The header's bottom padding now.
    double currentHeaderPadding() const;

private:
    MyExpansionTile* m_tile = nullptr;
    QWidget* m_footer = nullptr;
    double m_headerGap = 0;
};

// The app's audio player bar: `Player` on the theme's `neutral7` unless given a background.
class TPlayer : public Player {
    Q_OBJECT
public:
    explicit TPlayer(QString path, std::optional<WColor> background = std::nullopt,
        std::optional<qint64> initialDurationMs = std::nullopt, IAudioPlayer* player = nullptr,
        QWidget* parent = nullptr);
    const QString& path() const { return source(); }
    const WColor& background() const { return color(); }
};
