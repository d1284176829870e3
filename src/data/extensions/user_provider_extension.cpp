#include "data/extensions/user_provider_extension.h"

#include "data/config/config_provider_extension.h"

namespace UserProviderExtension {

std::optional<QString> roleId(
    bool userLoaded, const std::optional<QString>& userRole, const std::optional<QString>& storedUserRole)
{
    return userLoaded ? userRole : storedUserRole;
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
