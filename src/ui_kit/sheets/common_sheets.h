#pragma once

#include "kit/theme/w_color.h"
#include "ui_kit/widgets/w_container.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class WText;

// The drag handle at the top of sheets: a 36w x 5h pill, centred.
class TSheetTopBar : public QWidget {
    Q_OBJECT
public:
    explicit TSheetTopBar(std::optional<WColor> color = std::nullopt, QWidget* parent = nullptr);
    // The fill: the given colour, else `neutral1` at 20 %.
    static WColor resolveColor(std::optional<WColor> color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WColor m_color;
};

// Fills a box with `color`, its top corners rounded by `radius`: the shape of every sheet.
void wPaintSheetBackground(QWidget* view, WColor color, double radius);

// The standard sheet frame: drag handle, back button, centred title and an optional trailing
// action above the content. It fills the height its route gives it.
class CommonSheet : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::optional<QString> title {};
        QWidget* child = nullptr;
        QWidget* trailing = nullptr;
        // Shown centred in the bar in place of a title (a tab bar).
        QWidget* center = nullptr;
        std::function<void()> onTrailingTap {};
        std::optional<WColor> backgroundColor {};
    };
    struct Look {
        double barHeight = 0; // 36h on a small screen, else 32h
        double radius = 0; // top corners
        WColor background;
        bool operator==(const Look&) const = default;
    };

    explicit CommonSheet(Params params, QWidget* parent = nullptr);
    static Look resolveLook(std::optional<WColor> backgroundColor);

    const Look& look() const { return m_look; }
    QWidget* backButton() const { return m_back; }
    // The title text; nullptr when the sheet has none.
    WText* titleView() const { return m_title; }
    QWidget* trailingArea() const { return m_trailing; }
    QWidget* bar() const { return m_bar; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    QWidget* m_back = nullptr;
    WText* m_title = nullptr;
    QWidget* m_trailing = nullptr;
    QWidget* m_bar = nullptr;
};

// A CommonSheet whose content ends in one large call-to-action button. The button is always
// tappable: `onTap` validates and closes the sheet itself.
class ActionSheet : public CommonSheet {
    Q_OBJECT
public:
    struct Params {
        std::optional<QString> title {};
        QWidget* child = nullptr;
        std::function<void()> onTap {};
        bool isValid = true;
        // Default: the translation of "common.continue_btn_text".
        std::optional<QString> btnText {};
        // Shown under the button, only in the inline layout.
        QWidget* footer = nullptr;
        // True: the button sits in the column under the body; false: it floats over the body's foot.
        bool inlineAction = true;
        std::optional<WColor> backgroundColor {};
        // A control at the top right, as on `CommonSheet`.
        QWidget* trailing = nullptr;
        std::function<void()> onTrailingTap {};
    };
    explicit ActionSheet(Params params, QWidget* parent = nullptr);

    WContainer* button() const { return m_button; }
    QString buttonText() const { return m_buttonText; }
    // Redraws the button in the highlighted (valid) or plain look; it stays tappable either way.
    void setValid(bool valid);
    bool isValid() const { return m_valid; }

private:
    struct Body {
        QWidget* view = nullptr;
        WContainer* button = nullptr;
        QString text;
    };
    ActionSheet(Body body, const Params& params, QWidget* parent);
    static Body buildBody(const Params& params);
    static WContainer* buildButton(const QString& text, bool valid, std::function<void()> onTap);

    WContainer* m_button = nullptr;
    QString m_buttonText;
    std::function<void()> m_onTap;
    bool m_valid = true;
};

// The round close button of compact sheets: a 24w disc with the close glyph.
class WXMarkCircleFill : public WContainer {
    Q_OBJECT
public:
    WXMarkCircleFill(WColor backgroundColor, WColor iconColor, std::function<void()> onTap, QWidget* parent = nullptr);
};

// A compact sheet: a title row with a round close button, then the content.
class CommonClosableSheet : public QWidget {
    Q_OBJECT
public:
    CommonClosableSheet(const QString& title, QWidget* child, QWidget* parent = nullptr);

    WXMarkCircleFill* closeButton() const { return m_close; }
    // The close disc's fill and glyph colours in the mode in force.
    static std::pair<WColor, WColor> closeColors();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WXMarkCircleFill* m_close = nullptr;
};

// A transparent area that closes the route it is in when tapped beside its centred child; taps on
// the child never close it.
class EmptyToDismiss : public QWidget {
    Q_OBJECT
public:
    explicit EmptyToDismiss(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }

private:
    QWidget* m_child;
};
