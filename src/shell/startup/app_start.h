#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

namespace engine {
class BinaryMessenger;
}

// The library's start-up: the kit, locales and paths, the guarded prepare steps (StartSteps, phase
// by phase), then the interface beneath the state holders.
class AppStart {
public:
    using RootReady = std::function<void(QWidget* rootHost)>;

    // Starts everything without waiting. `messenger` is the library's end of the host channels;
    // `rootReady` runs once the interface's first page is finished (FirstShow), when the host
    // shows its window.
    static void launch(QWidget* rootHost, engine::BinaryMessenger* messenger, RootReady rootReady = {});
    // Awaited initialisation, then the interface inside `rootHost`; `rootReady` as for launch.
    static QCoro::Task<void> main(QPointer<QWidget> rootHost, RootReady rootReady = {});
    // Resources, locales and paths, the start steps in phase order, then the error reporters.
    static QCoro::Task<void> init();
    // The trackers' start, never failing; once it is done and the next frame is drawn, the
    // tracker user when a login id is stored.
    static QCoro::Task<void> startTrackers();

    // Reports an uncaught error once per distinct report per process, unless its
    // stack matches a known harmless signature (every fragment of one signature present).
    static void handleError(const QString& details, const QString& stack);
    static QList<QStringList>& noiseSignatures();

    // Tests: forget which reports were sent.
    static void resetForTests();
};
