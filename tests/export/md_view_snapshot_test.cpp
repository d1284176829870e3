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

class MdViewSnapshot : public ViewTest { };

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
        testsupport::fillThemeBackground(page);
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(24, 24, 24, 24);
        MyMarkdownOptions o = options();
        o.style.color = myColorTheme().text;
        auto* view = new MyMarkdown(note, o);
        layout->addWidget(view);
        layout->addStretch();
        const QImage image = testsupport::writeSnapshot(&page,
            QStringLiteral("markdown_view_%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")),
            QSize(760, 1400));
        EXPECT_FALSE(image.isNull());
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
        testsupport::fillThemeBackground(page);
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(0, 0, 0, 0);
        MyMarkdownOptions o = options();
        o.style.color = myColorTheme().text;
        auto* view = new MyMarkdown(note, o);
        layout->addWidget(view);
        layout->addStretch();
        const QImage image = testsupport::writeSnapshot(&page,
            QStringLiteral("markdown_tasks_%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")),
            QSize(360, 200));
        EXPECT_FALSE(image.isNull());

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
