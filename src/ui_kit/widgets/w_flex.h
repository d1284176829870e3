#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QBoxLayout;

enum class WMainAxisAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
enum class WCrossAxisAlignment { start, end, center, stretch };
// max: take all the room along the main axis; min: only what the children need.
enum class WMainAxisSize { min, max };

// `children` with `makeGap()` after every child but the last. A gap of 0 or
// less hands back the very list given (shared, not copied).
template <typename T, typename MakeGap> QList<T> wInsertGaps(const QList<T>& children, double gap, MakeGap makeGap)
{
    if (gap <= 0)
        return children;
    QList<T> out;
    out.reserve(children.size() * 2);
    for (qsizetype i = 0; i < children.size(); ++i) {
        out.append(children[i]);
        if (i + 1 < children.size())
            out.append(makeGap());
    }
    return out;
}

// An empty box of a fixed size; the gap between flex children.
class WSizedBox : public QWidget {
    Q_OBJECT
public:
    WSizedBox(double width, double height, QWidget* parent = nullptr);
    QSize sizeHint() const override { return size(); }
    double boxWidth() const { return m_width; }
    double boxHeight() const { return m_height; }

private:
    double m_width;
    double m_height;
};

// Lets a flex child take a share of the free room along the main axis, in
// proportion to `flex`. Returns the child.
QWidget* wExpanded(QWidget* child, int flex = 1);
int wFlexOf(const QWidget* child);

// The defaults of WColumn(...) and WRow(...).
struct WFlexOptions {
    WCrossAxisAlignment crossAxisAlignment = WCrossAxisAlignment::center;
    WMainAxisAlignment mainAxisAlignment = WMainAxisAlignment::start;
    WMainAxisSize mainAxisSize = WMainAxisSize::max;
    double gap = 0;
    QString key {};
};

struct WColumnStartOptions {
    WCrossAxisAlignment crossAxisAlignment = WCrossAxisAlignment::start;
    WMainAxisAlignment mainAxisAlignment = WMainAxisAlignment::start;
    WMainAxisSize mainAxisSize = WMainAxisSize::max;
    double gap = 0;
    QString key {};
};

struct WColumnCenterOptions {
    WCrossAxisAlignment crossAxisAlignment = WCrossAxisAlignment::center;
    WMainAxisAlignment mainAxisAlignment = WMainAxisAlignment::center;
    WMainAxisSize mainAxisSize = WMainAxisSize::max;
    double gap = 0;
};

// The main axis is always aligned to the end.
struct WColumnEndOptions {
    WCrossAxisAlignment crossAxisAlignment = WCrossAxisAlignment::end;
    WMainAxisSize mainAxisSize = WMainAxisSize::max;
    double gap = 0;
};

struct WRowCenterOptions {
    WCrossAxisAlignment crossAxisAlignment = WCrossAxisAlignment::center;
    WMainAxisAlignment mainAxisAlignment = WMainAxisAlignment::center;
    WMainAxisSize mainAxisSize = WMainAxisSize::max;
    double gap = 0;
};

// Children laid out along one axis with an optional fixed gap between them and
// no built-in spacing.
class WFlex : public QWidget {
    Q_OBJECT
public:
    WFlex(Qt::Orientation direction, QList<QWidget*> children, const WFlexOptions& options, QWidget* parent = nullptr);

    Qt::Orientation direction() const { return m_direction; }
    const WFlexOptions& options() const { return m_options; }
    // The children as laid out: the given ones with the gap boxes between them.
    const QList<QWidget*>& flexChildren() const { return m_children; }

private:
    void build();

    Qt::Orientation m_direction;
    WFlexOptions m_options;
    QList<QWidget*> m_children;
    QBoxLayout* m_layout = nullptr;
};

// A vertical flex. The named constructors differ only in their defaults.
class WColumn : public WFlex {
    Q_OBJECT
public:
    explicit WColumn(QList<QWidget*> children, const WFlexOptions& options = {}, QWidget* parent = nullptr);

    static WColumn* start(QList<QWidget*> children, const WColumnStartOptions& options = {});

    static WColumn* center(QList<QWidget*> children, const WColumnCenterOptions& options = {});

    // The main axis is always aligned to the end.
    static WColumn* end(QList<QWidget*> children, const WColumnEndOptions& options = {});
};

// A horizontal flex. The named constructors differ only in their defaults.
class WRow : public WFlex {
    Q_OBJECT
public:
    explicit WRow(QList<QWidget*> children, const WFlexOptions& options = {}, QWidget* parent = nullptr);

    static WRow* center(QList<QWidget*> children, const WRowCenterOptions& options = {});
    // Both axes aligned to the start, the whole main axis taken.
    static WRow* start(QList<QWidget*> children, double gap = 0);
    // Both axes aligned to the end, the whole main axis taken, no gap.
    static WRow* end(QList<QWidget*> children);
};
