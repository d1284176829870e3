#include "data/extensions/user_provider_extension.h"

namespace UserProviderExtension {

std::optional<QString> roleId(
    bool userLoaded, const std::optional<QString>& userRole, const std::optional<QString>& storedUserRole)
{
    return userLoaded ? userRole : storedUserRole;
}

} // namespace UserProviderExtension
