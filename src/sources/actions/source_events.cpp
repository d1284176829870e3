/*
 * Creates the process's one event object at first use.
 */
#include "sources/actions/source_events.h"

SourceEvents& SourceEvents::instance()
{
    static SourceEvents events;
    return events;
}
