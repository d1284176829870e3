#include "export/view/md_task_box.h"

#include "ui_kit/controls/w_toggles.h"

void mdPaintTaskBox(QPainter& painter, const QRectF& rect, bool checked)
{
    // A task item's box is the app's check box, read-only.
    TCheckbox::resolveLook(TCheckbox::Params { .value = checked }).paint(painter, rect);
}
