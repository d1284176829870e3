/*
 * Checks how folder rows are ordered, labelled and counted. The fixture loads resources and fixes
 * the locale before each test body, since the expected titles and plurals are English. Two small
 * builders make models that hold just the fields under test, and the helpers are called on them
 * directly.
 */
#include "data/catalog/data_resources.h"
#include "data/extensions/folder_model_extension.h"
#include "kit/w_i18n.h"
#include "kit/w_kit_resources.h"
#include "kit/w_locale.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace {

namespace Fx = FolderModelExtension;

class FolderExtensionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initKitResources();
        initDataResources();
        // The wait blocks until the locale change has finished, so display texts are not read
        // while it is still pending.
        testsupport::await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
    }
};

FolderModel folderOf(std::optional<qint64> fid, std::optional<QString> name, std::optional<qint64> ack = std::nullopt)
{
    FolderModel folder;
    folder.fid = fid;
    folder.name = std::move(name);
    folder.ack = ack;
    return folder;
}

NotebookModel notebookIn(std::optional<qint64> fid)
{
    NotebookModel notebook;
    notebook.fid = fid;
    return notebook;
}

} // namespace

TEST_F(FolderExtensionTest, OrderIsByCodeUnitsAndOneRowPerFid)
{
    // The comparison is by code unit, so "A" (0x41) comes before "a" (0x61). Six rows go in and
    // four come out.
    const QList<FolderModel> rows = Fx::ordered({ folderOf(1, "b"), folderOf(2, "A"), folderOf(3, "a"),
        folderOf(2, "Z"), folderOf(std::nullopt, "c"), folderOf(-1, "d") });
    QStringList names;
    for (const FolderModel& row : rows)
        names.append(*row.name);
    // "Z" sorts after "A" and shares its fid; "d" shares the missing fid of "c" (-1).
    EXPECT_EQ(names, QStringList({ "A", "a", "b", "c" }));
}

TEST_F(FolderExtensionTest, AllNotebooksRowAndDisplayTexts)
{
    const FolderModel all = Fx::allNotebookFolder();
    EXPECT_TRUE(Fx::isAllNotebookFolder(all));
    EXPECT_FALSE(Fx::isAllNotebookFolder(FolderModel {}));
    // A missing fid has its own text form, "null", rather than an empty string.
    EXPECT_EQ(Fx::localId(FolderModel {}), "null");
    EXPECT_EQ(Fx::displayTitle(all), "All notebooks");
    EXPECT_EQ(Fx::displayTitle(folderOf(5, std::nullopt)), "Untitled");
    EXPECT_EQ(Fx::displayTitle(folderOf(5, "Work")), "Work");
    EXPECT_EQ(Fx::ackStat(folderOf(1, std::nullopt, 1)), WAck::pending);
    // With no ack the row counts as synced, while an ack of 1 gives pending.
    EXPECT_EQ(Fx::ackStat(FolderModel {}), WAck::synced);

    // Notebooks in a folder, in none, and in a folder that no longer exists all count under All.
    const QList<NotebookModel> notebooks { notebookIn(5), notebookIn(std::nullopt), notebookIn(77), notebookIn(5) };
    EXPECT_EQ(Fx::getNotebookCount(all, notebooks), 4);
    EXPECT_EQ(Fx::displayDescription(all, notebooks), "4 notebooks");
    // The singular is used for a count of 1, while 0 and 2 take the plural.
    const struct {
        qint64 fid;
        const char* expected;
    } cases[] = { { 9, "0 notebooks" }, { 77, "1 notebook" }, { 5, "2 notebooks" } };
    for (const auto& c : cases)
        EXPECT_EQ(Fx::displayDescription(folderOf(c.fid, "x"), notebooks), c.expected) << c.fid;
}
