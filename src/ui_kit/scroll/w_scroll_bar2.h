#pragma once

#include <QWidget>

class QAbstractScrollArea;

// A thin, fully rounded, draggable scroll bar (3 wide) on `child`'s vertical bar when enabled;
// the child alone otherwise.
class WScrollBar2 : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThickness = 3;
    WScrollBar2(QAbstractScrollArea* child, bool enabled, QWidget* parent = nullptr);
    bool isBarEnabled() const { return m_enabled; }
    // Gives `area`'s vertical (or horizontal) bar the thin rounded look, in the theme's colours.
    static void styleBar(QAbstractScrollArea* area, Qt::Orientation orientation = Qt::Vertical);

private:
    bool m_enabled;
};
