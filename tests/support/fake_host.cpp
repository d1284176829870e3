/*
 * Hands an App a context made of this object's own messenger and root widget, so the FakeHost must
 * outlive what uses it.
 */
#include "support/fake_host.h"

#include <QVBoxLayout>

namespace testsupport {

FakeHost::FakeHost() : m_root(std::make_unique<QWidget>())
{
    auto* layout = new QVBoxLayout(m_root.get());
    layout->setContentsMargins(0, 0, 0, 0);
}

OstrelHostContext FakeHost::context() { return {kOstrelAbiVersion, &m_messenger.appSide(), m_root.get(), nullptr}; }

void FakeHost::serve(const QString& channel, engine::MethodCallHandler handler)
{
    // The channel object is a temporary; the handler stays registered on the messenger.
    engine::MethodChannel(&m_messenger.hostSide(), channel).setMethodCallHandler(std::move(handler));
}

} // namespace testsupport
