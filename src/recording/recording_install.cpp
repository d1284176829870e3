/*
 * Wires recording into the application: the host-channel clients get their messenger first, then
 * the services object is registered, then the two holders that supply its providers.
 */
#include "recording/recording_install.h"

#include "kit/w_keys.h"
#include "recording/phone/phone_call_provider.h"
#include "platform/speech/w_speech_recognition.h"
#include "recording/recognisers/method_channel_ios_emit.h"
#include "recording/recording_services_impl.h"
#include "recording/session/record_provider.h"
#include "recording/session/w_recorder_ios_method_channel.h"
#include "shell/services/services.h"
#include "shell/startup/root_holders.h"

#include <QCoreApplication>

namespace recording {

void install(engine::BinaryMessenger* messenger)
{
    WRecorderIOSMethodChannel::setMessenger(messenger);
    MethodChannelIosEmit::setMessenger(messenger);
    WSpeechRecognition::setMessenger(messenger);
    auto services = std::make_shared<RecordingServicesImpl>();
    Services::set<RecordingServices>(services);
    // One recording holder per root, which owns it.
    RootHolders::instance().setStart<RecordProvider>([services](QObject* root) -> QObject* {
        // The lambda shares ownership of the services object, and each newly built provider
        // becomes the one it answers from.
        auto* provider = new RecordProvider(root);
        services->attach(provider);
        return provider;
    });
    // Built on its first lookup, owned by the root it is found under.
    RootHolders::instance().setLazy<PhoneCallProvider>([]() -> QObject* {
        // Without a current navigator widget the application object becomes the owner, so the
        // provider still has a parent.
        QObject* owner = WKeys::instance().navigatorKey.currentWidget();
        return new PhoneCallProvider(owner ? owner : QCoreApplication::instance());
    });
}

} // namespace recording
