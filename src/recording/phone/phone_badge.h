#pragma once

#include "kit/theme/w_color.h"

#include <QWidget>

// The phone glyph in a filled circle at the top of the phone-call pages.
class PhoneBadge : public QWidget {
    Q_OBJECT
public:
    struct Look {
        double diameter = 0;
        double iconSize = 0;
        WColor fill;
        WColor icon;
        bool operator==(const Look&) const = default;
    };
    // The brand-tinted badge, or the green one of a running call.
    static Look resolveLook(bool green);

    explicit PhoneBadge(bool green, QWidget* parent = nullptr);
    const Look& look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};
