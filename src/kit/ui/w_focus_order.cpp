/*
 * Works out which controls a Tab reaches inside a scope by walking the widget tree depth first,
 * and moves the focus along that list. The holder, leading and scroll stop marks live as dynamic
 * properties on the widgets themselves, so they vanish with them. Nothing is cached: each move
 * collects the chain afresh and so follows the current layout, visibility and enabled state.
 */
#include "kit/ui/w_focus_order.h"

#include <QLayout>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace {

const char* const kFocusLeadingProperty = "wFocusLeading";
const char* const kFocusHolderProperty = "wFocusHolder";
const char* const kFocusScrollStopProperty = "wFocusScrollStop";

// Nested layouts are walked in place, so their widgets keep their spot among the outer items.
// Widgets whose parent is not `owner` are skipped.
void focusLayoutWidgets(QLayout* layout, const QWidget* owner, QList<QWidget*>& out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget()) {
            if (widget->parentWidget() == owner && !out.contains(widget))
                out.append(widget);
        } else if (QLayout* inner = item->layout()) {
            focusLayoutWidgets(inner, owner, out);
        }
    }
}

// The children of `widget` in the order a reader meets them.
QList<QWidget*> focusOrderedChildren(const QWidget* widget)
{
    QList<QWidget*> laidOut;
    if (QLayout* layout = widget->layout())
        focusLayoutWidgets(layout, widget, laidOut);
    QList<QWidget*> free;
    for (QObject* object : widget->children()) {
        if (!object->isWidgetType())
            continue;
        auto* child = static_cast<QWidget*>(object);
        // Child windows have their own focus, so they stay out of the parent's order.
        if (!child->isWindow() && !laidOut.contains(child))
            free.append(child);
    }
    // Position compares exactly: a view at y 10 comes before one at y 11 even when it lies further
    // right. The stable sort keeps child order for equal positions.
    std::stable_sort(free.begin(), free.end(), [](const QWidget* a, const QWidget* b) {
        const bool leadA = a->property(kFocusLeadingProperty).toBool();
        const bool leadB = b->property(kFocusLeadingProperty).toBool();
        if (leadA != leadB)
            return leadA;
        if (a->y() != b->y())
            return a->y() < b->y();
        return a->x() < b->x();
    });
    QList<QWidget*> ordered;
    for (QWidget* child : free) {
        if (child->property(kFocusLeadingProperty).toBool())
            ordered.append(child);
    }
    // The leading mark counts only for views outside the layout; a laid-out one keeps its layout
    // place.
    ordered.append(laidOut);
    for (QWidget* child : free) {
        if (!child->property(kFocusLeadingProperty).toBool())
            ordered.append(child);
    }
    return ordered;
}

bool focusTakesTab(const QWidget* widget)
{
    // A widget with a focus proxy hands its focus on, so it is no stop of its own.
    if (!(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy() || WFocusOrder::isHolder(widget))
        return false;
    // A plain scroll area only frames its content; text views and lists are controls themselves.
    return qobject_cast<const QScrollArea*>(widget) == nullptr || widget->property(kFocusScrollStopProperty).toBool();
}

void focusCollect(const QWidget* widget, const QWidget* scope, QList<QWidget*>& out)
{
    for (QWidget* child : focusOrderedChildren(widget)) {
        // Visibility is judged relative to `scope`, so a scope not yet shown still yields its
        // controls.
        if (!child->isVisibleTo(scope) || !child->isEnabled())
            continue;
        if (focusTakesTab(child))
            out.append(child);
        focusCollect(child, scope, out);
    }
}

} // namespace

void WFocusOrder::setHolder(QWidget* widget)
{
    widget->setProperty(kFocusHolderProperty, true);
}

bool WFocusOrder::isHolder(const QWidget* widget)
{
    return widget->property(kFocusHolderProperty).toBool();
}

void WFocusOrder::setScrollStop(QWidget* area)
{
    area->setProperty(kFocusScrollStopProperty, true);
    // The mark alone is not enough: `focusTakesTab` also asks for a policy that includes Tab.
    area->setFocusPolicy(Qt::StrongFocus);
}

void WFocusOrder::setLeading(QWidget* widget)
{
    widget->setProperty(kFocusLeadingProperty, true);
}

QList<QWidget*> WFocusOrder::chain(QWidget* scope)
{
    QList<QWidget*> controls;
    if (scope)
        focusCollect(scope, scope, controls);
    return controls;
}

bool WFocusOrder::move(QWidget* scope, QWidget* from, bool forward)
{
    const QList<QWidget*> controls = chain(scope);
    if (controls.isEmpty())
        return false;
    qsizetype at = -1;
    // The focus may sit in a part of a control (a text view's viewport): the control counts.
    for (QWidget* widget = from; widget && widget != scope && at < 0; widget = widget->parentWidget())
        at = controls.indexOf(widget);
    qsizetype next = 0;
    // Adding size - 1 steps back without going negative: of 4 controls, back from 0 gives (0 + 3)
    // % 4 = 3, and forward from 3 gives 0.
    if (at < 0)
        next = forward ? 0 : controls.size() - 1;
    else
        next = (at + (forward ? 1 : controls.size() - 1)) % controls.size();
    QWidget* target = controls.at(next);
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    for (QWidget* ancestor = target->parentWidget(); ancestor && ancestor != scope;
         ancestor = ancestor->parentWidget()) {
        // With nested scroll areas each one holding the target scrolls, from the innermost
        // outwards.
        if (auto* area = qobject_cast<QScrollArea*>(ancestor); area && area->widget() && area->widget()->isAncestorOf(target))
            area->ensureWidgetVisible(target);
    }
    return true;
}
