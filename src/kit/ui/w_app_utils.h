#pragma once

#include "kit/models/w_kit_enums.h"

#include <QString>

#include <qcorotask.h>

#include <optional>

// The product's legal pages and the support mail, for the settings and about pages.
class WAppUtils {
public:
    static WAppUtils& instance();

    // Never fails: a mail that cannot be composed becomes the support address on the clipboard.
    QCoro::Task<void> tapLink(WAppLink link, std::optional<QString> subject = std::nullopt);

private:
    WAppUtils() = default;
    QCoro::Task<void> composeSupportMail(QString subject);
};
