#pragma once

#include <QMetaObject>

#include <functional>

class QObject;
class WSystemAppearance;

// The system appearance seen without its brightness type: the theme's appearance watcher and
// the kit's event bus each declare one, so no file may include both headers.
namespace WAppAppearanceLink {

// Whether the appearance (the process-wide one when null) is dark.
bool isDark(const WSystemAppearance* appearance);
// Calls `handler` on every change of that appearance while `context` lives.
QMetaObject::Connection onChanged(const WSystemAppearance* appearance, QObject* context, std::function<void()> handler);

} // namespace WAppAppearanceLink
