#pragma once

#include <QList>

class QWidget;

// The order a Tab moves the keyboard focus in: reading order rather than the order the views
// were made in (views built again for another theme or a new list come last in Qt's own chain).
namespace WFocusOrder {

// Marks `widget` as a view that holds the focus for what it shows without being a control (a
// route's layer, a dialog's body): a Tab passes over it and the focus mark leaves it out.
void setHolder(QWidget* widget);
bool isHolder(const QWidget* widget);

// Marks `widget` as one a Tab reaches before the laid-out views of its parent: a control floating
// over the page's top, such as a title bar button.
void setLeading(QWidget* widget);

// Marks the scroll area `area` as a control a Tab stops on, so that its keys scroll it: a list
// read as a whole (a conversation), before the controls it holds.
void setScrollStop(QWidget* area);

// The controls of `scope` that a Tab reaches, in order. A view's laid-out children come in their
// layout's order, the others after them (leading ones first) by position, top to bottom and left
// to right; a control comes before the controls inside it. Hidden and disabled views, and what
// they hold, are left out, and so are plain scroll areas (their content is reached instead).
QList<QWidget*> chain(QWidget* scope);

// Gives the focus to the control after `from` in the chain of `scope` (before it when `forward`
// is false), wrapping around at the ends, and scrolls it into view. Without `from` in the chain
// the first (or last) control takes the focus. False when the scope holds no control.
bool move(QWidget* scope, QWidget* from, bool forward);

} // namespace WFocusOrder
