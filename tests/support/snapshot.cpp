/*
 * Turns a widget into a PNG file and an image without putting a window on the screen.
 */
#include "support/snapshot.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace testsupport {

QString snapshotDir()
{
    const QString fromEnv = qEnvironmentVariable("OSTREL_SNAP_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(OSTREL_SNAPSHOT_DEFAULT_DIR) : fromEnv;
}

QImage writeSnapshot(QWidget* widget, const QString& name, QSize size)
{
    // The default QSize is -1 by -1 and so not valid: the widget then keeps its own size.
    if (size.isValid())
        widget->resize(size);
    // Must come before show(), which would otherwise open a real window.
    widget->setAttribute(Qt::WA_DontShowOnScreen, true);
    widget->show();
    QApplication::processEvents();
    const QImage image = widget->grab().toImage();
    QDir().mkpath(snapshotDir());
    image.save(QDir(snapshotDir()).filePath(name + QStringLiteral(".png")));
    return image;
}

} // namespace testsupport
