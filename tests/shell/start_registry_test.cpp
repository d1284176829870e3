/*
 * Checks the two process-wide registries that start-up is assembled from: the prepare steps and
 * the root holders. For steps it compares the order that ordered() works out from phase, named
 * predecessors and registration, mostly without running them. For holders it follows registration,
 * mounting under a root object and lookup through WKeys. The fixture copies both registries before
 * each test and puts them back afterwards, so tests may reset and overwrite them freely.
 */
#include "shell/startup/root_holders.h"
#include "shell/startup/start_steps.h"

#include "kit/w_keys.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QObject>

#include <vector>

namespace {

// The three holder classes differ only in type. Q_OBJECT gives each its own staticMetaObject,
// which the type lists are compared by; without it they would share the one of QObject. Being
// declared in a source file, they need the moc include at the end.
class FirstHolder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

class SecondHolder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

class ThirdHolder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

// The part of a step that decides its order; orderOf() adds an empty body.
struct Registration {
    PrepareStep id;
    StartPhase phase;
    QList<PrepareStep> after;
};

// The co_return is what makes this a coroutine, so it yields a finished task.
QCoro::Task<void> startRegistryNoStep()
{
    co_return;
}

// Registers the given steps in a fresh registry and returns the ids as ordered() sorts them. None
// of the steps is run.
QList<PrepareStep> orderOf(const std::vector<Registration>& registrations)
{
    StartSteps::resetForTests();
    // A reset registry already holds the database step. It is taken out so that the result
    // contains just the steps of the case, and so that a case adding it sets its place by its own
    // registration.
    StartSteps::instance().remove(PrepareStep::database);
    for (const Registration& registration : registrations)
        StartSteps::instance().add({ registration.id, registration.phase, registration.after, startRegistryNoStep });
    QList<PrepareStep> order;
    for (const StartSteps::Step& step : StartSteps::instance().ordered())
        order.append(step.id);
    return order;
}

class StartRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_steps = StartSteps::instance();
        m_holders = RootHolders::instance();
        RootHolders::instance().clear();
    }
    void TearDown() override
    {
        // Assigns the saved copies back into the singletons. The steps and factories added by a
        // test capture its local variables by reference, so they must not stay registered after
        // it.
        StartSteps::instance() = m_steps;
        RootHolders::instance() = m_holders;
        WKeys::instance().resetForTests();
    }

private:
    StartSteps m_steps = StartSteps::instance();
    RootHolders m_holders;
};

} // namespace

TEST_F(StartRegistryTest, StepsRunPhaseByPhaseEachAfterThoseItNames)
{
    using P = PrepareStep;
    constexpr StartPhase stores = StartPhase::readStores;
    constexpr StartPhase database = StartPhase::openDatabase;
    struct Case {
        const char* what;
        std::vector<Registration> registrations;
        QList<PrepareStep> expected;
    };
    // In the third case latestNotes comes first but names both others, and sourceList names
    // notebookList. Only notebookList is free, so it runs first, then sourceList, then
    // latestNotes. The phase outranks a name: sourceList names the database step of the later
    // phase and still runs before it. Two steps that name each other must neither hang nor drop
    // out.
    const std::vector<Case> cases = {
        { "a later phase runs later, whenever it was registered",
            { { P::database, database, {} }, { P::latestNotes, stores, {} } }, { P::latestNotes, P::database } },
        { "independent steps keep their registration order",
            { { P::sourceList, stores, {} }, { P::notebookList, stores, {} } }, { P::sourceList, P::notebookList } },
        { "a step waits for those it names",
            { { P::latestNotes, stores, { P::notebookList, P::sourceList } },
                { P::sourceList, stores, { P::notebookList } }, { P::notebookList, stores, {} } },
            { P::notebookList, P::sourceList, P::latestNotes } },
        { "a named step that is not registered is skipped",
            { { P::latestNotes, stores, { P::sourceList } }, { P::notebookList, stores, {} } },
            { P::latestNotes, P::notebookList } },
        { "a named step of another phase does not hold a step back",
            { { P::database, database, {} }, { P::sourceList, stores, { P::database } } },
            { P::sourceList, P::database } },
        { "steps that wait for each other still run, in registration order",
            { { P::sourceList, stores, { P::latestNotes } }, { P::latestNotes, stores, { P::sourceList } },
                { P::notebookList, stores, { P::sourceList } } },
            { P::sourceList, P::latestNotes, P::notebookList } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(orderOf(c.registrations), c.expected) << c.what;
}

TEST_F(StartRegistryTest, RegisteringAStepAgainReplacesItInPlace)
{
    StartSteps::resetForTests();
    QStringList ran;
    // The label is copied into each step while the list is shared by reference. A coroutine lambda
    // reads its captures from the lambda object, so the step has to stay alive until its task has
    // finished; the loop below awaits each one while holding it.
    const auto step = [&ran](PrepareStep id, const QString& label) -> StartSteps::Step {
        return { id, StartPhase::readStores, {}, [&ran, label]() -> QCoro::Task<void> {
                    ran.append(label);
                    co_return;
                } };
    };
    StartSteps& steps = StartSteps::instance();
    steps.add(step(PrepareStep::notebookList, QStringLiteral("first notebooks")));
    steps.add(step(PrepareStep::sourceList, QStringLiteral("sources")));
    steps.add(step(PrepareStep::notebookList, QStringLiteral("second notebooks")));
    EXPECT_TRUE(steps.contains(PrepareStep::database)) << "the database step is there from the start";
    steps.remove(PrepareStep::database);
    EXPECT_FALSE(steps.contains(PrepareStep::database));
    for (const StartSteps::Step& registered : steps.ordered())
        testsupport::await(registered.run());
    // The second registration of notebookList takes over the body but keeps the first place, ahead
    // of sourceList.
    EXPECT_EQ(ran, (QStringList { "second notebooks", "sources" }));
    EXPECT_EQ(StartSteps::name(PrepareStep::database), QStringLiteral("prepareDb"));
}

TEST_F(StartRegistryTest, HoldersMountInRegistrationOrderAndReplaceByType)
{
    QStringList built;
    RootHolders& holders = RootHolders::instance();
    holders.setStart<FirstHolder>([&built](QObject* root) {
        built.append(QStringLiteral("first, old"));
        return new FirstHolder(root);
    });
    holders.setStart<SecondHolder>([&built](QObject* root) {
        built.append(QStringLiteral("second"));
        return new SecondHolder(root);
    });
    // A lazy factory receives no root, so what it makes has no parent, unlike the start holders
    // that are built as children of the root.
    holders.setLazy<ThirdHolder>([&built] {
        built.append(QStringLiteral("third"));
        return new ThirdHolder;
    });
    // Again: the same place, the newer factory.
    holders.setStart<FirstHolder>([&built](QObject* root) {
        built.append(QStringLiteral("first"));
        return new FirstHolder(root);
    });
    // FirstHolder was registered twice and appears once, still ahead of SecondHolder.
    EXPECT_EQ(holders.startTypes(),
        (QList<const QMetaObject*> { &FirstHolder::staticMetaObject, &SecondHolder::staticMetaObject }));
    EXPECT_EQ(holders.lazyTypes(), QList<const QMetaObject*> { &ThirdHolder::staticMetaObject });

    QObject root;
    holders.mount(&root);
    // The replaced factory must not run at all, or its label would be in the list.
    EXPECT_EQ(built, (QStringList { "first", "second" })) << "the lazy holder waits for its lookup";
    FirstHolder* first = WKeys::instance().holder<FirstHolder>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parent(), &root);
    ThirdHolder* third = WKeys::instance().holder<ThirdHolder>();
    ASSERT_NE(third, nullptr);
    // The second lookup returns the same object, and the list below shows that the factory ran
    // once.
    EXPECT_EQ(WKeys::instance().holder<ThirdHolder>(), third);
    EXPECT_EQ(built, (QStringList { "first", "second", "third" }));
    // Parentless, so the test deletes it; the first holder goes with the root.
    delete third;

    holders.remove<SecondHolder>();
    EXPECT_EQ(holders.startTypes(), QList<const QMetaObject*> { &FirstHolder::staticMetaObject });
    holders.remove<ThirdHolder>();
    EXPECT_TRUE(holders.lazyTypes().isEmpty());
}

#include "start_registry_test.moc"
