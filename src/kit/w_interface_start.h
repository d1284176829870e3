#pragma once

#include <QString>

#include <qcorotask.h>

// The entry point's locale and path step, after initApp: starts the interface locales and the
// paths together, then copies the start language into the device data's interface locale.
// Never fails.
QCoro::Task<void> initLocalesAndPaths();

// The language tag ("en-US", "zh-Hant") copied at start; empty before initLocalesAndPaths.
// QLocale cannot carry "zh-Hant", so the tag is kept as written.
QString startInterfaceLanguageTag();
// Tests: the tag as if start-up had taken it; the empty text forgets it.
void setStartInterfaceLanguageTagForTests(const QString& tag);
