#pragma once

#include "kit/theme/w_color.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

// A part of a row: a text, or a ready view (the row takes it over).
using SpCardContent = std::variant<QString, QWidget*>;

// One row of a settings card.
struct SpCardItem {
    SpCardContent title;
    std::optional<SpCardContent> subtitle {};
    // At the right end: without one, the forward arrow; a text, with the arrow after it when
    // `showArrow`; a view as it is.
    std::optional<SpCardContent> trailing {};
    bool showArrow = false;
    // Runs on a click anywhere on the row, its empty parts included.
    std::function<void()> onTap {};
    // The title in red.
    bool isDestructive = false;
};

// A card of settings rows, or of one ready view in their place: the theme's card colour, corners
// curved by 16, rows divided by an inset line.
class SpCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 16;
    static constexpr double kHorizontalPadding = 16;
    static constexpr double kVerticalPadding = 12;
    static constexpr double kArrowSize = 16;
    static constexpr double kArrowBoxHeight = 20;
    static constexpr WColor kDestructive { 0xFFEB4D3D };

    // What the card draws, from the theme in force.
    struct Look {
        WColor card;
        WColor divider;
        WColor title;
        WColor trailing;
        bool operator==(const Look&) const = default;
    };
    static Look resolveLook();

    explicit SpCard(QList<SpCardItem> items, QWidget* parent = nullptr);
    // `child` in place of the rows.
    explicit SpCard(QWidget* child, QWidget* parent = nullptr);

    // The look as the card last painted it (resolved again at every paint).
    const Look& look() const { return m_look; }
    // The row views, top to bottom; empty with a child.
    const QList<QWidget*>& rows() const { return m_rows; }
    // The y of each divider line, in the card's coordinates.
    QList<int> dividerYs() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildRow(SpCardItem item);

    Look m_look;
    QList<QWidget*> m_rows;
};
