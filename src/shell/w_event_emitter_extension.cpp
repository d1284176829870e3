/*
 * Holds the single emitter, created on first use, that the static emit functions signal through.
 */
#include "shell/w_event_emitter_extension.h"

#include <nlohmann/json.hpp>

WEventEmitterExtension& WEventEmitterExtension::instance()
{
    static WEventEmitterExtension events;
    return events;
}
