#pragma once

#include "kit/theme/w_color.h"

#include <QMarginsF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The toolkit's horizontal divider: a line in `neutral1` at 10 % unless given.
class TDivider : public QWidget {
    Q_OBJECT
public:
    explicit TDivider(std::optional<WColor> color = std::nullopt, std::optional<double> height = std::nullopt,
        QWidget* parent = nullptr);
    static WColor resolveColor(std::optional<WColor> color);
    const WColor& color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WColor m_color;
};

enum class THashtagSize { small, medium, large };
// "THashtagSize." followed by the value's name.
QString toString(THashtagSize size);

// A hashtag or category chip: the text centred in a box of radius 4 r; `share0` when selected,
// else `neutral1` at 40 %. The size does not change the look.
class THashTag : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString text;
        THashtagSize size = THashtagSize::medium;
        WColor background;
        QMarginsF padding {};
        bool selected = false;
    };
    explicit THashTag(Params params, QWidget* parent = nullptr);
    static WColor textColor(bool selected);
};

// A removable label: text and an optional icon in a 32 h rounded chip.
class Tag : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::optional<QString> text {};
        std::optional<QString> icon {}; // an icon symbol
        std::function<void()> onTap {};
        std::optional<WColor> background {};
    };
    explicit Tag(Params params, QWidget* parent = nullptr);
    // `neutral6` in light mode, `neutral1` at 10 % in dark mode, unless given.
    static WColor resolveBackground(std::optional<WColor> background);
    static WColor foreground();
};
