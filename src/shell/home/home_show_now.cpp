/*
 * Positions a visible host's layout items first and shows the widgets afterwards, so none appears
 * at a stale place.
 */
#include "shell/home/home_show_now.h"

#include <QLayout>
#include <QWidget>

void homeShowAddedNow(QLayout* layout)
{
    QWidget* host = layout ? layout->parentWidget() : nullptr;
    if (!host || !host->isVisible())
        return;
    layout->activate();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* widget = layout->itemAt(i)->widget();
        // A newly added child is hidden too, but lacks the explicit flag that a `hide` call sets.
        // Spacers have no widget.
        if (widget && !(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            widget->show();
    }
}
