#pragma once

#include "engine/host_context.h"
#include "engine/local_messenger.h"
#include "engine/method_channel.h"

#include <QWidget>

#include <memory>

namespace testsupport {

// Plays the executable's part for App tests: a messenger whose host end the
// test serves, and a widget for the root view.
class FakeHost {
public:
    FakeHost();

    OstrelHostContext context();
    engine::BinaryMessenger& hostSide() { return m_messenger.hostSide(); }
    engine::BinaryMessenger& appSide() { return m_messenger.appSide(); }
    QWidget* rootHost() { return m_root.get(); }

    // Serves a method channel on the host end.
    void serve(const QString& channel, engine::MethodCallHandler handler);

private:
    engine::LocalMessenger m_messenger;
    std::unique_ptr<QWidget> m_root;
};

} // namespace testsupport
