/*
 * Turns the stream events of one request into calls on the controller and drops them once the
 * ignore flag is set; "tools" text is handed on without that check.
 */
#include "chat/rag/rag_exchange.h"

WsStreamCallbacks RagExchange::callbacks()
{
    std::shared_ptr<RagExchange> self = shared_from_this();
    WsStreamCallbacks callbacks;
    callbacks.canceller = [self](std::function<void()> stop) {
        // A handle from an older or ignored request is discarded, so the controller's stop action
        // keeps pointing at the newest stream.
        if (!self->ignore && self->controller->isActive(*self))
            self->controller->m_stop = std::move(stop);
    };
    callbacks.onData = [self](const QString& piece) {
        if (!self->ignore)
            self->controller->onData(*self, piece);
    };
    callbacks.onTools = [self](const QString& text) { self->controller->onTools(self, text); };
    callbacks.onDone = [self](const nlohmann::ordered_json& map) {
        if (self->ignore)
            return;
        self->controller->onDone(*self, map);
        // Tested after onDone has returned, so it reflects whatever that call did to the active
        // request.
        if (self->controller->isActive(*self))
            self->controller->m_stop = nullptr;
    };
    callbacks.onEnd = [self] {
        if (!self->ignore && self->controller->isActive(*self))
            self->controller->m_stop = nullptr;
    };
    callbacks.onClose = [self] {
        if (!self->ignore)
            self->controller->onClose(*self);
    };
    callbacks.onError = [self](const WException& error) {
        if (!self->ignore)
            self->controller->onError(*self, error);
    };
    return callbacks;
}
