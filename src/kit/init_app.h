#pragma once

#include <qcorotask.h>

// Kit start-up, awaited once before anything else of the kit is used: identity settings, then
// preferences, box store, package and device information together, then the date formats.
// Never fails: every failure is logged and start-up goes on.
QCoro::Task<void> initApp();
