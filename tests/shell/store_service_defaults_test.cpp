/*
 * Pins down what the notebook and source services answer before any subsystem has installed its
 * own: init, remove and start complete, adds and updates fail with type "error", and lookups come
 * back empty. Both tests fetch the service from the Services registry and watch its changed signal
 * across the whole run of calls. The fixture resets the registry on both sides of each test,
 * because an installed service would answer in place of the default.
 */
#include "shell/services/notebook_services.h"
#include "shell/services/source_services.h"

#include "kit/w_exception.h"
#include "support/exception_of.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QSignalSpy>

using testsupport::await;
using testsupport::exceptionOf;

namespace {

class StoreServiceDefaults : public ::testing::Test {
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
    // The nid of 5 matches the id of defaultsNotebook, so an empty lookup can't be put down to a
    // source and notebook that don't belong together.
    SourceModel source;
    source.id = 50;
    source.nid = 5;
    source.type = QStringLiteral("text2");
    return source;
}

} // namespace

// Until the notebook subsystem installs its services nothing is known, and what would have to
// store a notebook fails instead of answering with one that was never stored.
TEST_F(StoreServiceDefaults, NotebooksAreNeitherKnownNorStored)
{
    NotebookServices& notebooks = Services::get<NotebookServices>();
    // Attached before the first call, so the count of 0 at the end covers the failing calls as
    // well.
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

// The same for sources until the source subsystem installs its services.
TEST_F(StoreServiceDefaults, SourcesAreNeitherKnownNorStored)
{
    SourceServices& sources = Services::get<SourceServices>();
    QSignalSpy changed(&sources, &SourceServices::changed);
    await(sources.init(true));
    await(sources.start(defaultsNotebook(), true));
    sources.setSelectedAudioSource(defaultsSource());
    EXPECT_EQ(exceptionOf(sources.add(defaultsSource())).type, QStringLiteral("error"));
    EXPECT_EQ(exceptionOf(sources.updateLocal(defaultsSource())).type, QStringLiteral("error"));
    EXPECT_TRUE(sources.list().isEmpty());
    // A source was selected and a notebook started above, yet neither is remembered.
    EXPECT_FALSE(sources.selectedAudioSource());
    EXPECT_FALSE(sources.currentNotebook());
    EXPECT_TRUE(sources.getSourcesByNotebook(defaultsNotebook()).isEmpty());
    EXPECT_FALSE(sources.getSourceByNotebook(defaultsNotebook()));
    EXPECT_EQ(changed.count(), 0);
}
