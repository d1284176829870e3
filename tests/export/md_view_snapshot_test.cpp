// A note with every element, drawn in the light and the dark theme.
#include "export_fixture.h"

#include "export/view/md_block_view.h"
#include "kit/theme/w_theme_context.h"
#include "support/snapshot.h"
#include "support/themed_background.h"

#include <QAbstractTextDocumentLayout>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace exporttest;

namespace {

class MdViewSnapshot : public ViewTest {
protected:
    // The note's view on `page`, in the theme's background and text colour, `margin` around it,
    // written as the snapshot "<name>_light" or "<name>_dark" of `size`.
    MyMarkdown* viewOnPage(QWidget& page, const QString& note, int margin, const QString& name, QSize size, bool dark)
    {
        testsupport::fillThemeBackground(page);
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(margin, margin, margin, margin);
        MyMarkdownOptions o = options();
        o.style.color = myColorTheme().text;
        auto* view = new MyMarkdown(note, o);
        layout->addWidget(view);
        layout->addStretch();
        const QImage image = testsupport::writeSnapshot(
            &page, name + (dark ? QStringLiteral("_dark") : QStringLiteral("_light")), size);
        EXPECT_FALSE(image.isNull());
        return view;
    }
};

} // namespace

TEST_F(MdViewSnapshot, EveryElementInLightAndDark)
{
    const QString note = readFixture(QStringLiteral("note.md"))
        + QStringLiteral("\n\n```js\n// kept while fences stay\nconst x = 42;\n```\n");
    for (const bool dark : { false, true }) {
        if (dark)
            useDark();
        mountConfig(nlohmann::ordered_json { { "remove_markdown_code_block", false } });
        QWidget page;
        MyMarkdown* view = viewOnPage(page, note, 24, QStringLiteral("markdown_view"), QSize(760, 1400), dark);
        EXPECT_GT(view->height(), 600);
    }
}

namespace {

// Where the first line of `block`'s text starts, in its view.
double mdTextLeft(const MdBlockView* view, const QTextBlock& block)
{
    const QRectF box = view->document()->documentLayout()->blockBoundingRect(block);
    return box.left() + block.layout()->lineAt(0).x();
}

} // namespace

TEST_F(MdViewSnapshot, TaskBoxesStartWhereTheTextOfOtherListItemsStarts)
{
    const QString note = QStringLiteral("- a plain item\n- [x] booked the room\n"
                                        "- [ ] send the agenda to everyone who joins the review on Thursday morning\n"
                                        "  - [ ] a nested task\n");
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (dark)
            useDark();
        QWidget page;
        MyMarkdown* view = viewOnPage(page, note, 0, QStringLiteral("markdown_tasks"), QSize(360, 200), dark);

        auto* list = qobject_cast<MdBlockView*>(view->blockView(0));
        ASSERT_NE(list, nullptr);
        const MyMarkdownStyle& look = view->look();
        const QTextBlock plain = list->document()->begin();
        const double inset = mdTextLeft(list, plain);
        EXPECT_NEAR(inset, look.listIndent, 1);
        const QList<QRectF> boxes = list->taskBoxes();
        ASSERT_EQ(boxes.size(), 3);
        QTextBlock task = plain.next();
        for (int i = 0; i < boxes.size(); ++i, task = task.next()) {
            SCOPED_TRACE(i);
            // The box is inset like the text of the plain item at its depth, and its text follows the box.
            const double depthInset = inset + (i == 2 ? look.listIndent : 0);
            EXPECT_GE(boxes[i].left(), depthInset - 0.01);
            EXPECT_DOUBLE_EQ(boxes[i].width(), look.taskBoxExtent);
            EXPECT_LE(boxes[i].right() + look.taskBoxGap, mdTextLeft(list, task) + 0.01);
            EXPECT_TRUE(QRectF(list->rect()).contains(boxes[i]));
        }
        // A wrapped task keeps its later lines in line with its first.
        const QTextBlock wrapped = plain.next().next();
        ASSERT_GT(wrapped.layout()->lineCount(), 1);
        EXPECT_DOUBLE_EQ(wrapped.layout()->lineAt(1).x(), wrapped.layout()->lineAt(0).x());
    }
}

// Quotes and lists nested deeper than a page can show stop moving right: the deepest words stay
// in the view, on one line, with the quote bars of the levels that are drawn.
TEST_F(MdViewSnapshot, DeepNestingStaysInsideTheView)
{
    QString note = QString(">").repeated(40) + QStringLiteral(" the deepest quote\n\n");
    for (int level = 1; level < 12; ++level)
        note += QStringLiteral("  ").repeated(level - 1) + QStringLiteral("- level %1\n").arg(level);
    note += QStringLiteral("  ").repeated(11) + QStringLiteral("- the deepest item\n");
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (dark)
            useDark();
        QWidget page;
        MyMarkdown* view = viewOnPage(page, note, 16, QStringLiteral("markdown_deep"), QSize(560, 460), dark);
        ASSERT_EQ(view->blockCount(), 2);
        for (int i = 0; i < 2; ++i) {
            auto* block = qobject_cast<MdBlockView*>(view->blockView(i));
            ASSERT_NE(block, nullptr);
            QTextBlock deepest = block->document()->lastBlock();
            while (deepest.isValid() && deepest.text().isEmpty())
                deepest = deepest.previous();
            ASSERT_TRUE(deepest.text().contains(QStringLiteral("the deepest"))) << deepest.text().toStdString();
            EXPECT_EQ(deepest.layout()->lineCount(), 1);
            const double left = mdTextLeft(block, deepest);
            EXPECT_GT(left, 0);
            EXPECT_LT(left, block->width() / 2.0);
        }
        // The whole note fits the page: its last row shows.
        EXPECT_LE(view->geometry().bottom(), page.height() - 16);
    }
}
