#pragma once

#include <QString>

#include <functional>

class QObject;

// Views that can move an audio player to a second, found by a key their owner chose. A note's
// time link reaches the player of the source pane through the key the content view made.
class SourceSeekTargets {
public:
    using Seek = std::function<void(qint64 seconds)>;

    // Registers `seek` under `key` until `owner` is destroyed or another view takes the key.
    static void attach(const QString& key, QObject* owner, Seek seek);
    static void detach(const QString& key, const QObject* owner);
    // Seeks the view under `key`; false when none is registered.
    static bool seek(const QString& key, qint64 seconds);
    // The view registered under `key`, or nullptr.
    static QObject* owner(const QString& key);
};
