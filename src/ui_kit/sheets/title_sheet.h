#pragma once

#include "kit/theme/w_color.h"

#include <QString>
#include <QWidget>

#include <optional>

class WText;

// A titled, scrollable sheet body: the title over a thick rule, then `body`; both scroll together
// above the bottom safe area. Option sheets of several screens share it as their frame.
class TitleSheet : public QWidget {
    Q_OBJECT
public:
    struct Look {
        WColor background;
        WColor rule;
        double radius = 0; // top corners
        double topSpace = 0; // above the title
        double inset = 0; // of title, rule and body from the sides
        double ruleThickness = 0;
        double bodyGap = 0; // between title and body
        bool operator==(const Look&) const = default;
    };

    TitleSheet(QWidget* body, const QString& title, std::optional<WColor> backgroundColor = std::nullopt,
        QWidget* parent = nullptr);
    // The given colour, else the theme's surface colour; the rule is grey by mode.
    static Look resolveLook(std::optional<WColor> backgroundColor);

    const Look& look() const { return m_look; }
    WText* titleView() const { return m_title; }
    QWidget* body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    WText* m_title = nullptr;
    QWidget* m_body = nullptr;
};
