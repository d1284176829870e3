/*
 * Keeps the tables behind the service lookup in function-local statics, so each is built on first
 * use, whatever the order of static initialisation. A lookup left without an instance ends in
 * missing(), which tries the test hook and then aborts through qFatal.
 */
#include "shell/services/services.h"

#include <QtGlobal>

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

namespace {

Services::StandIns& standIns()
{
    static Services::StandIns answer;
    return answer;
}

} // namespace

void Services::setStandInsForTests(StandIns answer)
{
    standIns() = std::move(answer);
}

std::shared_ptr<void> Services::missing(std::type_index type)
{
    if (standIns()) {
        // A hook may answer null for a type it does not cover, which still ends in qFatal below.
        if (std::shared_ptr<void> standIn = standIns()(type))
            return standIn;
    }
    qFatal("No service is installed for %s: its subsystem's install() did not run.", type.name());
}
