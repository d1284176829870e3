#pragma once

#include "chat/rag/rag_controller.h"
#include "data/net/ws/ws_stream_callbacks.h"

#include <memory>

class ToolRegistry;

// One request of the assistant. Its stream callbacks hold it, and it holds the controller, so
// the exchange runs to its end whether or not the page that asked is still there.
struct RagExchange : std::enable_shared_from_this<RagExchange> {
    std::shared_ptr<RagController> controller;
    // The record the answer is written into.
    RagController::Record record;
    // Runs the calls of a "tools" frame that answers this request.
    std::shared_ptr<ToolRegistry> registry;
    // Tool round trips already made for the question this request belongs to.
    int round = 0;
    // Set by a "tools" frame: every later event of this request is dropped.
    bool ignore = false;
    // The close step ran (an error is followed by the transport's own close).
    bool ended = false;

    WsStreamCallbacks callbacks();
};
