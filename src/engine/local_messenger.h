#pragma once

#include "engine/binary_messenger.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>

namespace engine {

// An in-process messenger with two ends: what one end sends reaches the
// handlers set on the other. The host keeps one end, the library gets the other.
class LocalMessenger {
public:
    LocalMessenger();
    ~LocalMessenger();
    LocalMessenger(const LocalMessenger&) = delete;
    LocalMessenger& operator=(const LocalMessenger&) = delete;

    BinaryMessenger& hostSide();
    BinaryMessenger& appSide();

private:
    class End;
    std::unique_ptr<QObject> m_context; // lives on the main thread; queued deliveries run on it
    std::unique_ptr<End> m_host;
    std::unique_ptr<End> m_app;
};

} // namespace engine
