#include "shell/services/services.h"

std::unordered_map<std::type_index, std::shared_ptr<void>>& Services::registry()
{
    static std::unordered_map<std::type_index, std::shared_ptr<void>> services;
    return services;
}

std::unordered_map<std::type_index, std::function<std::shared_ptr<void>()>>& Services::factories()
{
    static std::unordered_map<std::type_index, std::function<std::shared_ptr<void>()>> pending;
    return pending;
}
