#pragma once

#include "kit/w_exception.h"

#include <qcorotask.h>

// Another running instance owns the stores: start-up stopped before opening any of them.
class WAppAlreadyRunning : public WException {
public:
    WAppAlreadyRunning();
};

// Kit start-up, awaited once before anything else of the kit is used: identity settings, then
// preferences, box store, package and device information together, then the date formats.
// Every other failure is logged and start-up goes on. When another instance of the app is
// running, it says so in one line, asks the application to quit and fails with
// WAppAlreadyRunning, having touched no store.
QCoro::Task<void> initApp();
