#include "recording/recording_install.h"

#include "recording/recording_services_impl.h"
#include "recording/session/record_provider.h"
#include "recording/session/w_recorder_ios_method_channel.h"
#include "shell/services/services.h"
#include "shell/startup/app_root.h"

namespace recording {

void install(engine::BinaryMessenger* messenger)
{
    WRecorderIOSMethodChannel::setMessenger(messenger);
    auto services = std::make_shared<RecordingServicesImpl>();
    Services::set<RecordingServices>(services);
    // One recording holder per root; installing again replaces the earlier registration.
    static qsizetype slot = -1;
    AppRoot::StartHolder makeProvider = [services](QObject* owner) -> QObject* {
        auto* provider = new RecordProvider(owner);
        services->attach(provider);
        return provider;
    };
    AppRoot::placeStartHolder(slot, std::move(makeProvider));
}

} // namespace recording
