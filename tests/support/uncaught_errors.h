#pragma once

#include "kit/async/w_uncaught_errors.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>

namespace testsupport {

// Failures of detached work go to `receiver` alone from now on (the app's handling included is
// disconnected); an empty receiver leaves them only logged.
inline void onUncaughtErrors(std::function<void(std::exception_ptr error, const QString& tag)> receiver)
{
    WUncaughtErrors& errors = WUncaughtErrors::instance();
    QObject::disconnect(&errors, &WUncaughtErrors::reported, nullptr, nullptr);
    if (receiver)
        QObject::connect(&errors, &WUncaughtErrors::reported, &errors, std::move(receiver), Qt::DirectConnection);
}

} // namespace testsupport
