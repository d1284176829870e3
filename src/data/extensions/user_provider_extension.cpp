/*
 * Answers account questions from the loaded user, the stored preferences and the configuration in
 * force. The overloads taking plain values hold the rules, and the roleId without arguments
 * gathers their inputs from the mounted user holder.
 */
#include "data/extensions/user_provider_extension.h"

#include "data/config/config_provider_extension.h"
#include "kit/store/w_storage_utils.h"
#include "kit/user/w_user_provider.h"

namespace UserProviderExtension {

std::optional<QString> roleId(
    bool userLoaded, const std::optional<QString>& userRole, const std::optional<QString>& storedUserRole)
{
    // A loaded user without a role gives no role; the stored one is not used to fill the gap.
    return userLoaded ? userRole : storedUserRole;
}

std::optional<QString> roleId()
{
    const WUserProvider* users = WUserProvider::find();
    if (!users)
        return std::nullopt;
    const std::optional<WUser>& user = users->user();
    std::optional<QString> storedRole;
    // The preference is read only when no user is loaded, as it would be ignored otherwise.
    if (!user) {
        // Preferences not opened yet count as no stored role.
        try {
            storedRole = WStorageUtils::getString(QLatin1String(userRolePreferenceKey));
        } catch (const std::exception&) {
            storedRole = std::nullopt;
        }
    }
    return roleId(user.has_value(), user ? user->role : std::nullopt, storedRole);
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
