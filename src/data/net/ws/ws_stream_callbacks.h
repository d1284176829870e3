#pragma once

#include "kit/w_exception.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <functional>

// What a streamed exchange reports to its caller. Any member may be left empty (absent).
struct WsStreamCallbacks {
    // The next piece of the answer's text.
    std::function<void(const QString& text)> onData;
    // Tool activity; note and cross-notebook streams only.
    std::function<void(const QString& text)> onTools;
    // A server error frame, a socket error or a failed connection.
    std::function<void(const WException& error)> onError;
    // The finished result.
    std::function<void(const nlohmann::ordered_json& data)> onDone;
    // The exchange is over.
    std::function<void()> onClose;
    // The exchange's own end frame reached the caller.
    std::function<void()> onEnd;
    // Called once, right after the socket opened, with the function that cancels the exchange.
    std::function<void(std::function<void()> cancel)> canceller;
};
