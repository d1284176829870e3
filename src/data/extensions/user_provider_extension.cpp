#include "data/extensions/user_provider_extension.h"

#include "data/config/config_provider_extension.h"

namespace UserProviderExtension {

std::optional<QString> roleId(
    bool userLoaded, const std::optional<QString>& userRole, const std::optional<QString>& storedUserRole)
{
    return userLoaded ? userRole : storedUserRole;
}

bool linkedRecorder(bool userLoaded, const std::optional<qint64>& linkUid)
{
    return userLoaded && linkUid.has_value();
}

qint64 maxAudioDuration()
{
    return ConfigProviderExtension::inForce().maxPremiumAudioDuration();
}

qint64 maxUploadAudioDuration()
{
    return ConfigProviderExtension::inForce().maxPremiumUploadAudioDuration();
}

} // namespace UserProviderExtension
