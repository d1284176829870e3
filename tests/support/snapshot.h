#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace testsupport {

// Renders a widget offscreen (laying it out at `size` when given) and writes
// <name>.png into $OSTREL_SNAP_DIR, else build/snapshots. Returns the picture.
QImage writeSnapshot(QWidget* widget, const QString& name, QSize size = {});

QString snapshotDir();

} // namespace testsupport
