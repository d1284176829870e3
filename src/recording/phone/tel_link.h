#pragma once

#include <QString>
#include <QUrl>

#include <qcorotask.h>

// Dialling the service number through the desktop's "tel" handler.
namespace TelLink {

// "tel:" followed by the number as it is.
QUrl urlOf(const QString& number);
// Whether the desktop names a handler for "tel" addresses (xdg-mime's default for
// x-scheme-handler/tel); false when none is named or the query cannot run.
QCoro::Task<bool> canOpen();
// Hands the address to the handler; false when nothing opened it.
QCoro::Task<bool> open(QString number);

} // namespace TelLink
