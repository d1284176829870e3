// A growing text: the streamed view ends as the one-shot view, rebuilding at most once a frame.
#include "export_fixture.h"

#include "export/view/md_block_view.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTest>
#include <QTextCursor>
#include <QTextLayout>

using namespace exporttest;

namespace {

class MdViewStream : public ViewTest {
protected:
    // Lets frames happen until the view has caught up with its text.
    static void settle(MyMarkdown& view)
    {
        ASSERT_TRUE(testsupport::waitUntil([&] {
            if (view.updatePending())
                view.update();
            return !view.updatePending();
        }));
    }

    // Appends `note` in random pieces of 1 to `longest` characters; now and then (one time in
    // `frameOdds`) a frame passes between pieces, and one at the end.
    static void streamInPieces(MyMarkdown& view, const QString& note, quint32 seed, int longest, int frameOdds)
    {
        QRandomGenerator random(seed);
        qsizetype at = 0;
        while (at < note.size()) {
            const qsizetype piece = 1 + random.bounded(longest);
            view.appendText(note.mid(at, piece));
            at += piece;
            if (random.bounded(frameOdds) == 0)
                settle(view);
        }
        settle(view);
    }

    static void show(QWidget& view)
    {
        view.resize(640, 480);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        QCoreApplication::processEvents();
    }
};

const char* kStreamNote = "# Weekly notes\n\n"
                          "Some **bold\uFF1A** text and a [link](https://example.com) with `code`.\n"
                          "A second line of the paragraph.<br>Broken here and <u>underlined\nover lines</u>.\n\n"
                          "## Tasks\n\n"
                          "- [x] done item\n"
                          "- [ ] open item\n"
                          "  - nested ~~struck **word**~~\n\n"
                          "1. first\n"
                          "2. second\n\n"
                          "> quoted text\n"
                          "> > nested quote\n\n"
                          "| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n\n"
                          "Setext heading\n---\n\n"
                          "```markdown\n### From a fence\n```\n\n"
                          "```python\nprint(\"kept\")\n```\n\n"
                          "para\n#\n\n"
                          "***\n\n"
                          "Last paragraph with trailing text";

} // namespace

TEST_F(MdViewStream, RandomPiecesEndIdenticalToTheOneShotView)
{
    const QString note = QString::fromUtf8(kStreamNote);
    for (const bool fences : { true, false }) {
        SCOPED_TRACE(fences ? "fences removed" : "fences kept");
        mountConfig(nlohmann::ordered_json { { "remove_markdown_code_block", fences } });
        const MyMarkdown once(note, options());
        for (const quint32 seed : { 1u, 7u, 42u }) {
            SCOPED_TRACE(seed);
            MyMarkdown view(QString(), options());
            show(view);
            streamInPieces(view, note, seed, 12, 3);
            EXPECT_EQ(dumpView(view), dumpView(once));
        }
        TearDown();
        SetUp();
    }
}

// One long list that now and then changes: nested items, tasks, a code block, a quote and a
// table inside items, a blank line that makes the list loose, a list that ends and others that
// begin (another marker, another delimiter), a thematic break that looks like an item.
QString longListNote()
{
    QString note = QStringLiteral("Intro line.\n\n");
    for (int i = 1; i <= 40; ++i) {
        note += QStringLiteral("- item %1 with **bold** and [a link](https://example.com/%1)\n").arg(i);
        if (i % 5 == 0)
            note += QStringLiteral("  - nested %1\n  - [x] nested task\n").arg(i);
        if (i == 12)
            note += QStringLiteral("  ```python\n  x = %1\n  ```\n").arg(i);
        if (i == 17)
            note += QStringLiteral("  > quoted in item\n");
        if (i == 23)
            note += QStringLiteral("  | a | b |\n  |---|---|\n  | 1 | 2 |\n");
    }
    note += QStringLiteral("- \n- last plain item\n\n");
    for (int i = 1; i <= 15; ++i)
        note += QStringLiteral("%1. step %1\n").arg(i);
    note += QStringLiteral("16) other delimiter\n17) again\n\n");
    for (int i = 1; i <= 12; ++i) {
        note += QStringLiteral("* star %1\n").arg(i);
        if (i == 8)
            note += QStringLiteral("\n"); // from here the list is loose
    }
    note += QStringLiteral("+ plus begins a new list\n+ and goes on\n* * *\n- after the break\n- [ ] open task\n");
    return note;
}

TEST_F(MdViewStream, ALongListStreamedEndsIdenticalToTheOneShotView)
{
    const QString note = longListNote();
    const MyMarkdown once(note, options());
    for (const quint32 seed : { 3u, 11u }) {
        SCOPED_TRACE(seed);
        MyMarkdown view(QString(), options());
        show(view);
        streamInPieces(view, note, seed, 24, 2);
        EXPECT_EQ(dumpView(view).toStdString(), dumpView(once).toStdString());
    }
}

TEST_F(MdViewStream, AGrowingListKeepsItsViewAndItsFinishedItems)
{
    QString note;
    for (int i = 1; i <= 30; ++i)
        note += QStringLiteral("%1. entry %1\n").arg(i);
    MyMarkdown view(note, options());
    show(view);
    ASSERT_EQ(view.blockCount(), 1);
    const QPointer<QWidget> list = view.blockView(0);
    // A cursor in a finished item stays where it is unless the text before it is made again.
    QTextDocument* document = view.blockDocument(0);
    const int tenth = document->find(QStringLiteral("entry 10")).selectionStart();
    ASSERT_GT(tenth, 0);
    QTextCursor finished(document);
    finished.setPosition(tenth);
    for (int i = 31; i <= 60; ++i) {
        const QString item = QStringLiteral("%1. entry %1\n").arg(i);
        note += item;
        for (const QChar c : item) {
            view.appendText(QString(c));
            settle(view);
        }
    }
    ASSERT_EQ(view.blockCount(), 1);
    ASSERT_FALSE(list.isNull());
    EXPECT_EQ(view.blockView(0), list.data());
    EXPECT_EQ(finished.position(), tenth);
    EXPECT_EQ(dumpView(view).toStdString(), dumpView(MyMarkdown(note, options())).toStdString());
    // A blank line before the next item makes the whole list loose: every item changes.
    note += QStringLiteral("\n61. entry 61\n");
    view.appendText(QStringLiteral("\n61. entry 61\n"));
    settle(view);
    EXPECT_EQ(dumpView(view).toStdString(), dumpView(MyMarkdown(note, options())).toStdString());
    // The list ends; what follows is a block of its own.
    note += QStringLiteral("\nAfter the list.");
    view.appendText(QStringLiteral("\nAfter the list."));
    settle(view);
    ASSERT_EQ(view.blockCount(), 2);
    EXPECT_EQ(dumpView(view).toStdString(), dumpView(MyMarkdown(note, options())).toStdString());
}

TEST_F(MdViewStream, FiftyAppendsWithinOneFrameRebuildOnce)
{
    MyMarkdown view(QStringLiteral("start"), options());
    show(view);
    const int before = view.rebuildCount();
    for (int i = 0; i < 50; ++i)
        view.appendText(QStringLiteral(" piece %1").arg(i));
    EXPECT_EQ(view.rebuildCount(), before);
    settle(view);
    EXPECT_EQ(view.rebuildCount(), before + 1);
    EXPECT_TRUE(view.blockDocument(0)->toPlainText().endsWith(QStringLiteral("piece 49")));
}

TEST_F(MdViewStream, AGrowingTextIsDrawnOnceItIsRebuiltNotBefore)
{
    // A window the platform shows, so that frames paint.
    QWidget host;
    host.resize(400, 300);
    auto* view = new MyMarkdown(QStringLiteral("start"), options(), &host);
    view->resize(400, 300);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    settle(*view);
    struct PaintLog : QObject {
        MyMarkdown* view = nullptr;
        QList<int> rebuilds; // the view's rebuild count at each paint of it or its blocks
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                rebuilds.append(view->rebuildCount());
            return false;
        }
    } log;
    log.view = view;
    view->installEventFilter(&log);
    for (int i = 0; i < view->blockCount(); ++i)
        view->blockView(i)->installEventFilter(&log);
    const int before = view->rebuildCount();
    view->appendText(QStringLiteral(" and more"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view->updatePending(); }));
    for (int i = 0; i < view->blockCount(); ++i)
        view->blockView(i)->installEventFilter(&log);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !log.rebuilds.isEmpty(); }));
    EXPECT_EQ(view->rebuildCount(), before + 1);
    EXPECT_FALSE(log.rebuilds.contains(before)) << "drawn before it was rebuilt";
    EXPECT_EQ(view->blockDocument(0)->toPlainText(), QStringLiteral("start and more"));
}

TEST_F(MdViewStream, ABlockKeepsItsHeightsAtTwoWidthsAndItsShapesUntilItsTextChanges)
{
    MyMarkdown view(QStringLiteral("A paragraph long enough to wrap at either width the view is measured at, "
                                   "so that the two heights differ from each other."),
        options());
    view.resize(300, 200);
    show(view);
    auto* block = qobject_cast<MdBlockView*>(view.blockView(0));
    ASSERT_TRUE(block);
    QTextDocument* document = block->document();
    const int narrow = block->layoutHeight(120);
    const int wide = block->layoutHeight(260);
    ASSERT_GT(narrow, wide);
    EXPECT_EQ(document->textWidth(), 260);
    // Asked again at either width, the block answers without laying its text out again.
    EXPECT_EQ(block->layoutHeight(120), narrow);
    EXPECT_EQ(block->layoutHeight(260), wide);
    EXPECT_EQ(document->textWidth(), 260);
    // The shaped text is kept for the next paint.
    EXPECT_TRUE(document->firstBlock().layout()->cacheEnabled());

    // New text: measured afresh.
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral(" More words make the paragraph longer still, by a line or two at least."));
    EXPECT_GT(block->layoutHeight(120), narrow);
    EXPECT_EQ(document->textWidth(), 120);
    EXPECT_TRUE(document->lastBlock().layout()->cacheEnabled());
}

TEST_F(MdViewStream, FinishedBlocksAreKept)
{
    MyMarkdown view(QStringLiteral("# Title\n\nfirst paragraph\n\nsecond\n"), options());
    show(view);
    QWidget* title = view.blockView(0);
    QWidget* first = view.blockView(1);
    view.appendText(QStringLiteral("grows"));
    settle(view);
    ASSERT_EQ(view.blockCount(), 3);
    EXPECT_EQ(view.blockView(0), title);
    EXPECT_EQ(view.blockView(1), first);
    EXPECT_EQ(view.blockDocument(2)->toPlainText(), QStringLiteral("second grows"));
    // While the last block's first line grows, the block before it is made again with it: the
    // line may yet turn out to continue that block.
    view.appendText(QStringLiteral("\n\nthird"));
    settle(view);
    ASSERT_EQ(view.blockCount(), 4);
    EXPECT_EQ(view.blockView(0), title);
    // Text that does not extend the old one replaces everything.
    view.setText(QStringLiteral("other"));
    settle(view);
    ASSERT_EQ(view.blockCount(), 1);
    EXPECT_EQ(view.blockDocument(0)->toPlainText(), QStringLiteral("other"));
}

TEST_F(MdViewStream, DestroyingTheViewWithAnUpdatePendingIsSafe)
{
    QWidget host;
    host.resize(300, 200);
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.show();
    auto* view = new MyMarkdown(QStringLiteral("text"), options(), &host);
    view->show();
    view->appendText(QStringLiteral(" more"));
    EXPECT_TRUE(view->updatePending());
    delete view;
    // The frame that would have rebuilt it comes and goes.
    host.update();
    testsupport::waitUntil([] { return false; }, 50);
    SUCCEED();
}

TEST_F(MdViewStream, ALaterReferenceDefinitionReachesEarlierBlocks)
{
    const QString note = QStringLiteral("See [the site][s].\n\nMore text.\n\n[s]: https://example.com\n");
    const MyMarkdown once(note, options());
    MyMarkdown view(QString(), options());
    show(view);
    for (const QChar c : note) {
        view.appendText(QString(c));
        settle(view);
    }
    EXPECT_EQ(dumpView(view), dumpView(once));
    EXPECT_TRUE(dumpView(view).contains(QStringLiteral("href=https://example.com")));
}
