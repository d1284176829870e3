#pragma once

#include "engine/binary_messenger.h"

#include <QCborValue>
#include <QString>

#include <qcorotask.h>

// Invokes `method` on the method channel `channel` (standard codec) and gives its reply. An error
// reply, or nobody answering, is raised as a WException.
QCoro::Task<QCborValue> invokeChannelMethod(
    engine::BinaryMessenger* messenger, QString channel, QString method, QCborValue arguments);
// The messenger whose other end this machine's platform serves.
engine::BinaryMessenger* platformMessenger();
