/*
 * Checks what the notebook and source services do while the Services registry is empty and no
 * store is mounted. The fixture clears the registry before and after each test, and two helpers
 * build the models passed in. Calls that can do without a store must simply finish, those that
 * would have to save must fail with type "error", and the queries must come back empty.
 */
#include "notebooks/notebook_services_impl.h"
#include "sources/source_services_impl.h"

#include "kit/w_exception.h"
#include "support/exception_of.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QSignalSpy>

using testsupport::await;
using testsupport::exceptionOf;

namespace {

class UnmountedStoreServices : public ::testing::Test {
protected:
    void SetUp() override { Services::resetForTests(); }
    void TearDown() override { Services::resetForTests(); }
};

NotebookModel defaultsNotebook()
{
    NotebookModel notebook;
    notebook.id = 5;
    notebook.title = QStringLiteral("Kept nowhere");
    return notebook;
}

SourceModel defaultsSource()
{
    SourceModel source;
    source.id = 50;
    // Matches the id of defaultsNotebook, so the lookups by source and by notebook get a fitting
    // pair and cannot come back empty merely because the ids differ.
    source.nid = 5;
    source.type = QStringLiteral("text2");
    return source;
}

} // namespace

// Until start-up mounts the notebook store nothing is known, and what would have to store a
// notebook fails instead of answering with one that was never stored.
TEST_F(UnmountedStoreServices, NotebooksAreNeitherKnownNorStored)
{
    NotebookServicesImpl notebooks;
    // Connected before the first call, so a signal from any of them, failing ones included, would
    // be counted.
    QSignalSpy changed(&notebooks, &NotebookServices::changed);
    await(notebooks.init(true));
    await(notebooks.remove(defaultsNotebook()));
    EXPECT_EQ(exceptionOf(notebooks.add(defaultsNotebook())).type, QStringLiteral("error"));
    EXPECT_EQ(exceptionOf(notebooks.partialUpdate(defaultsNotebook(), nlohmann::ordered_json::object())).type,
        QStringLiteral("error"));
    EXPECT_TRUE(notebooks.list().isEmpty());
    EXPECT_FALSE(notebooks.hasData());
    EXPECT_FALSE(notebooks.getBySource(defaultsSource()));
    EXPECT_EQ(changed.count(), 0);
}

// The same for sources until a notebook page mounts their store.
TEST_F(UnmountedStoreServices, SourcesAreNeitherKnownNorStored)
{
    SourceServicesImpl sources;
    QSignalSpy changed(&sources, &SourceServices::changed);
    await(sources.init(true));
    // Completes without a store, yet leaves no current notebook behind, as checked below.
    await(sources.start(defaultsNotebook(), true));
    sources.setSelectedAudioSource(defaultsSource());
    EXPECT_EQ(exceptionOf(sources.add(defaultsSource())).type, QStringLiteral("error"));
    EXPECT_EQ(exceptionOf(sources.updateLocal(defaultsSource())).type, QStringLiteral("error"));
    EXPECT_TRUE(sources.list().isEmpty());
    EXPECT_FALSE(sources.selectedAudioSource());
    EXPECT_FALSE(sources.currentNotebook());
    EXPECT_TRUE(sources.getSourcesByNotebook(defaultsNotebook()).isEmpty());
    EXPECT_FALSE(sources.getSourceByNotebook(defaultsNotebook()));
    EXPECT_EQ(changed.count(), 0);
}
