// The hashtag pages and the new-hashtag sheet, light and dark, for review.
#include "hashtags_fixture.h"
#include "notebooks/hashtags/hashtag_card.h"
#include "shell/sub_page_alignment.h"

#include "notebooks/hashtags/hashtags_page.h"
#include "notebooks/hashtags/new_hashtag_sheet.h"
#include "notebooks/hashtags/notebook_hashtag_page.h"
#include "shell/layout/page_layout.h"
#include "support/snapshot.h"

#include <QLineEdit>

using namespace notebookstest;

namespace {

// Photographs the whole navigator, so a sheet is pictured over the page it was opened from.
class HashtagsSnapshotTest : public HashtagsFixture {
protected:
    // The theme is part of the file name, so the two passes do not overwrite each other:
    // "vocabulary_ten" in the dark pass gives "hashtags_vocabulary_ten_dark".
    void snap(const QString& name, bool dark)
    {
        kittest::drainEvents();
        const QImage image = testsupport::writeSnapshot(
            navigator.get(), QStringLiteral("hashtags_%1_%2").arg(name, dark ? "dark" : "light"));
        EXPECT_FALSE(image.isNull()) << name.toStdString();
    }
};

} // namespace

TEST_F(HashtagsSnapshotTest, PagesAndSheetInLightAndDark)
{
    // Ten is the limit of the vocabulary, so this picture shows the page without its add chip.
    QStringList ten { "#Project", "#Task", "#Todo", "#Idea", "#Study", "#Lecture", "#Interview", "#Reading", "#Travel",
        "#Health" };
    for (const bool dark : { false, true }) {
        // Declared outside the `if` so that it lives for the whole round. It is set before
        // openNavigator, because the host is painted in the mode in force at that moment.
        std::unique_ptr<WThemeModeSwitcher> mode;
        if (dark)
            mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<HashtagsModeStore>());

        openNavigator();
        // No record, so the page falls back to its defaults.
        settings->setSettings(std::nullopt);
        push(new HashtagsPage);
        snap(QStringLiteral("vocabulary_defaults"), dark);

        // A new stack for the next picture, without the page before it.
        openNavigator();
        seedSettings(ten, true);
        auto* vocabulary = push(new HashtagsPage);
        kittest::drainEvents();
        // Under the standard title bar (the settings window's) the cards and the heading keep the
        // side margin instead of touching the frame's edges.
        {
            // The inset is rounded to whole pixels, because widget positions are whole numbers.
            const int inset = qRound(PageLayout::standardBodyInset());
            QWidget* heading = vocabulary->findChild<QWidget*>(QStringLiteral("heading"));
            ASSERT_NE(heading, nullptr);
            EXPECT_EQ(heading->mapTo(vocabulary, QPoint()).x(), inset);
            for (HashTagCard* card : vocabulary->findChildren<HashTagCard*>()) {
                const QRect box(card->mapTo(vocabulary, QPoint()), card->size());
                EXPECT_EQ(box.left(), inset);
                // The last pixel of a rectangle is left + width - 1, hence the 1. With an inset of
                // 20 in a page 900 wide, a card 860 wide ends at 879 and leaves 20.
                EXPECT_EQ(vocabulary->width() - 1 - box.right(), inset);
            }
        }
        snap(QStringLiteral("vocabulary_ten"), dark);

        openNavigator();
        // None of the notebook's four tags is among the six options, so both groups appear in
        // full.
        auto* editor = push(new NotebookHashtagPage(
            { .tags = { "#Weekly", "#Planning", "#Team", "#Budget" }, .options = ten.mid(0, 6) }));
        snap(QStringLiteral("notebook_editor"), dark);

        // Started without waiting, since the sheet stays open until it is closed below.
        spawn(editor->openNewHashtagSheet(), QStringLiteral("snapshot"));
        kittest::drainEvents();
        ASSERT_NE(top<NewHashtagSheet>(), nullptr);
        top<NewHashtagSheet>()->field()->setText(QStringLiteral("Retro"));
        snap(QStringLiteral("new_hashtag_sheet"), dark);
        // Closes the sheet before the next round replaces the navigator beneath it.
        WNavigatorUtils::safePop(top<NewHashtagSheet>());
        kittest::drainEvents();
    }
}

// Over the whole window both hashtag pages start their content at the title's x, in both themes.
TEST_F(HashtagsSnapshotTest, ContentStartsAtTheTitlesXOverTheWholeWindow)
{
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode;
        if (dark)
            mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<HashtagsModeStore>());
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The first page then shows its default tags in both themes, whatever an earlier round
        // left.
        settings->setSettings(std::nullopt);
        {
            auto* page = new HashtagsPage;
            // The page is measured within this scope, which lasts to the end of the block; the
            // second page gets one of its own.
            const auto scope = subpagetest::showAsSubPage(page);
            subpagetest::expectTitleAlignedWith(scope.get(), page->pageLayout(), page->findChild<HashTagCard*>(),
                QStringLiteral("hashtags_vocabulary_aligned_%1").arg(theme));
            // Both left edges are measured from the same widget, so the numbers can be compared
            // directly.
            EXPECT_EQ(subpagetest::leftIn(page->findChild<QWidget*>(QStringLiteral("heading")), scope.get()),
                subpagetest::leftIn(page->pageLayout()->titleText(), scope.get()));
        }
        {
            auto* page = new NotebookHashtagPage({ .tags = { "#Task", "#Study" } });
            const auto scope = subpagetest::showAsSubPage(page);
            // The notebook page gets the same check on its first card, under a picture name of its
            // own.
            subpagetest::expectTitleAlignedWith(scope.get(), page->pageLayout(), page->findChild<HashTagCard*>(),
                QStringLiteral("hashtags_notebook_editor_aligned_%1").arg(theme));
        }
    }
}
