/*
 * Empties layouts for views that rebuild their content. clear() takes the items out one by one,
 * goes into nested layouts and hands each widget to a helper that applies the options; replace()
 * clears first and then adds the new child.
 */
#include "kit/ui/w_layout_items.h"

#include <QLayout>
#include <QWidget>

namespace {

void layoutItemsDrop(QWidget* widget, const WLayoutItems::ClearOptions& options)
{
    // These steps come before the deletion, as the widget no longer exists after deleteNow.
    if (options.unname)
        widget->setObjectName(QString());
    if (options.hide)
        widget->hide();
    if (options.unparent)
        widget->setParent(nullptr);
    switch (options.widgets) {
    case WLayoutItems::Widgets::deleteLater:
        widget->deleteLater();
        break;
    case WLayoutItems::Widgets::deleteNow:
        delete widget;
        break;
    case WLayoutItems::Widgets::keep:
        break;
    }
}

} // namespace

void WLayoutItems::clear(QLayout* layout, const ClearOptions& options)
{
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            if (widget != options.keep)
                layoutItemsDrop(widget, options);
        } else if (QLayout* inner = item->layout()) {
            clear(inner, options);
        }
        // takeAt() passes ownership to the caller. Deleting a widget's item leaves the widget
        // itself alone.
        delete item;
    }
}

void WLayoutItems::replace(QWidget* holder, QWidget* child, const ClearOptions& options)
{
    QLayout* layout = holder->layout();
    clear(layout, options);
    // Adding a child needs a holder that already has a layout; only clearing accepts none.
    if (child)
        layout->addWidget(child);
}

void WLayoutItems::clear(QLayout* layout)
{
    clear(layout, ClearOptions {});
}

void WLayoutItems::replace(QWidget* holder, QWidget* child)
{
    replace(holder, child, ClearOptions {});
}
