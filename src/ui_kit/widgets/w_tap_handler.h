#pragma once

#include <QString>

#include <functional>

// Runs a tap handler; a failure it throws is logged under `tag` and stops
// there, since no exception may leave an event handler.
void wRunTapHandler(const std::function<void()>& handler, const QString& tag);
