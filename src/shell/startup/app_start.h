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

// The library's start-up: the kit, locales and paths, the guarded prepare steps, then the
// interface beneath the state holders.
class AppStart {
public:
    // One guarded prepare step: a failure is dropped, or logged when `logFailure` is set.
    struct Step {
        QString name;
        std::function<QCoro::Task<void>()> run;
    };
    // The prepare steps, run one after another in this order. Subsystems that own a store add
    // theirs ("prepareNotebook", "prepareSource", "prepareLatestNote", "prepareFirebase") before
    // "prepareDb".
    static QList<Step>& prepareSteps();

    // Starts everything without waiting: the host shows its window meanwhile. `messenger` is the
    // library's end of the host channels.
    static void launch(QWidget* rootHost, engine::BinaryMessenger* messenger);
    // `main`: awaited initialisation, then the interface inside `rootHost`.
    static QCoro::Task<void> main(QPointer<QWidget> rootHost);
    // `_init`.
    static QCoro::Task<void> init();

    // `_handleError`: reports an uncaught error once per distinct report per process, unless its
    // stack matches a known harmless signature (every fragment of one signature present).
    static void handleError(const QString& details, const QString& stack);
    static QList<QStringList>& noiseSignatures();

    // Tests: forget which reports were sent.
    static void resetForTests();
};
