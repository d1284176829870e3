#pragma once

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <functional>

// The phases of the prepare work, run in this order once the kit, the locales and the paths are
// ready and before the interface is built.
enum class StartPhase {
    // The stores read their boxes into the buffers the first holder of each takes over.
    readStores,
    // The local database opens and migrates.
    openDatabase,
};

// The prepare steps a subsystem can register.
enum class PrepareStep {
    // The notebook box, in display order.
    notebookList,
    // The source box.
    sourceList,
    // The latest-note cache.
    latestNotes,
    // The identity and analytics services, ahead of the database.
    firebase,
    // The local database.
    database,
};

// The prepare steps of start-up. Each subsystem's install() registers its own; registering a step
// again replaces it in place. The database step is there from the start and runs after the
// firebase step when one is registered.
class StartSteps {
public:
    using Run = std::function<QCoro::Task<void>()>;
    struct Step {
        PrepareStep id;
        StartPhase phase;
        // Steps of the same phase that must have run first; one that is not registered is skipped.
        QList<PrepareStep> after;
        Run run;
    };

    static StartSteps& instance();

    void add(Step step);
    void remove(PrepareStep id);
    bool contains(PrepareStep id) const;

    // The steps in the order start-up runs them: phase by phase; within a phase each step after
    // those it names, otherwise in the order they were first registered.
    QList<Step> ordered() const;

    // The name a failure of the step is logged under.
    static QString name(PrepareStep id);

    // Tests: back to the database step alone.
    static void resetForTests();

private:
    StartSteps();

    QList<Step> m_steps;
};
