#pragma once

#include "kit/w_json.h"

#include <QString>

#include <optional>

// The reply of a call on the recorder method channel.
struct WRecorderMethodChannelResult {
    QString type;
    std::optional<WJsonValue> data; // any JSON value
    QString message;

    // `type` and `message` are required texts. Throws WJsonDecodeError.
    static WRecorderMethodChannelResult fromJson(const nlohmann::ordered_json& map);
    static WRecorderMethodChannelResult fromRawJson(const QString& text);

    // "MethodChannelResult{type: ..., data: ..., message: ...}"
    QString toString() const;

    bool operator==(const WRecorderMethodChannelResult&) const = default;
};

namespace WRecorderMethodChannelResultExtension {
// True when the reply's `type` is "error".
bool isError(const WRecorderMethodChannelResult& result);
} // namespace WRecorderMethodChannelResultExtension
