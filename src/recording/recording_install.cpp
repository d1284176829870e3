#include "recording/recording_install.h"

#include "recording/recording_services_impl.h"
#include "recording/session/record_provider.h"
#include "recording/session/w_recorder_ios_method_channel.h"
#include "shell/services/services.h"
#include "shell/startup/root_holders.h"

namespace recording {

void install(engine::BinaryMessenger* messenger)
{
    WRecorderIOSMethodChannel::setMessenger(messenger);
    auto services = std::make_shared<RecordingServicesImpl>();
    Services::set<RecordingServices>(services);
    // One recording holder per root, which owns it.
    RootHolders::instance().setStart<RecordProvider>([services](QObject* root) -> QObject* {
        auto* provider = new RecordProvider(root);
        services->attach(provider);
        return provider;
    });
}

} // namespace recording
