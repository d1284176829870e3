#include "recording/recognisers/recogniser_sessions.h"

#include <QObject>

QObject* recogniserSessions()
{
    // Never deleted: connections may still be closing while the application shuts down.
    static QObject* parent = new QObject;
    return parent;
}
