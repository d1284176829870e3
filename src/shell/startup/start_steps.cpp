/*
 * Keeps one process-wide list of start-up steps and works out the order to run them in; running
 * them is left to the caller. A step's id is its identity, so the list holds at most one step per
 * id. ordered() builds a fresh list of copies on each call, so a step counts only if it was
 * registered before that call.
 */
#include "shell/startup/start_steps.h"

#include "data/db/prepare_db.h"

#include <algorithm>

StartSteps::StartSteps()
{
    m_steps.append(
        { PrepareStep::database, StartPhase::openDatabase, { PrepareStep::firebase }, [] { return prepareDb(); } });
}

StartSteps& StartSteps::instance()
{
    static StartSteps steps;
    return steps;
}

void StartSteps::add(Step step)
{
    // Overwriting the old entry keeps its position, and ordered() uses position to choose between
    // steps that are ready at the same time.
    for (Step& registered : m_steps) {
        if (registered.id == step.id) {
            registered = std::move(step);
            return;
        }
    }
    m_steps.append(std::move(step));
}

void StartSteps::remove(PrepareStep id)
{
    m_steps.removeIf([id](const Step& step) { return step.id == id; });
}

bool StartSteps::contains(PrepareStep id) const
{
    return std::any_of(m_steps.begin(), m_steps.end(), [id](const Step& step) { return step.id == id; });
}

QList<StartSteps::Step> StartSteps::ordered() const
{
    QList<Step> order;
    // The phases are listed by hand, so a phase added to the enum must be added here too or its
    // steps are left out. With the database step registered first and a firebase step added later
    // to the same phase, round one passes over the database and takes firebase, and round two
    // takes the database.
    for (const StartPhase phase : { StartPhase::readStores, StartPhase::openDatabase }) {
        QList<Step> waiting;
        for (const Step& step : m_steps) {
            if (step.phase == phase)
                waiting.append(step);
        }
        // Each round takes the first registered step none of whose predecessors is still waiting.
        while (!waiting.isEmpty()) {
            const auto isWaiting = [&waiting](PrepareStep id) {
                return std::any_of(waiting.begin(), waiting.end(), [id](const Step& step) { return step.id == id; });
            };
            const auto ready = std::find_if(waiting.begin(), waiting.end(),
                [&](const Step& step) { return std::none_of(step.after.begin(), step.after.end(), isWaiting); });
            // Steps that wait for each other run in registration order rather than not at all.
            const auto next = ready != waiting.end() ? ready : waiting.begin();
            // The copy has to come before the erase, which invalidates `next`. One step leaves
            // `waiting` in each round, so the loop also ends when steps wait for each other.
            order.append(*next);
            waiting.erase(next);
        }
    }
    return order;
}

void StartSteps::resetForTests()
{
    // Assigns new contents to the same object, so references already taken from instance() stay
    // valid.
    instance() = StartSteps();
}

QString StartSteps::name(PrepareStep id)
{
    switch (id) {
    case PrepareStep::notebookList:
        return QStringLiteral("prepareNotebook");
    case PrepareStep::sourceList:
        return QStringLiteral("prepareSource");
    case PrepareStep::latestNotes:
        return QStringLiteral("prepareLatestNote");
    case PrepareStep::firebase:
        return QStringLiteral("prepareFirebase");
    case PrepareStep::database:
        return QStringLiteral("prepareDb");
    }
    return QString();
}
