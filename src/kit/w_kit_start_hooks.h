#pragma once

#include <QString>

#include <qcorotask.h>

#include <functional>

// What kit start-up leaves to the date and resource owners. Each hook is optional.
struct WKitStartHooks {
    // Runs first: whatever must exist before the kit starts (e.g. the kit's Qt resources).
    std::function<void()> ensureBinding;
    // Loads the date-format symbols of all locales.
    std::function<QCoro::Task<void>()> loadDateSymbols;
    // Sets the default locale of date and number formatting ("en_US").
    std::function<void(const QString& localeName)> setDefaultFormattingLocale;

    static WKitStartHooks& instance();
};
