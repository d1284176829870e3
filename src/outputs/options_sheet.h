#pragma once

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

// Shows `sheet` as a bottom sheet that closes with its options as JSON text; none when it is
// dismissed or closes with anything but a JSON object.
QCoro::Task<std::optional<nlohmann::ordered_json>> showOptionsSheet(QWidget* context, QWidget* sheet);
