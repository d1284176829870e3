// A growing text: the streamed view ends as the one-shot view, rebuilding at most once a frame.
#include "export_fixture.h"

#include <QRandomGenerator>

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
            QRandomGenerator random(seed);
            MyMarkdown view(QString(), options());
            show(view);
            qsizetype at = 0;
            while (at < note.size()) {
                const qsizetype piece = 1 + random.bounded(12);
                view.appendText(note.mid(at, piece));
                at += piece;
                // Now and then a frame passes between pieces.
                if (random.bounded(3) == 0)
                    settle(view);
            }
            settle(view);
            EXPECT_EQ(dumpView(view), dumpView(once));
        }
        TearDown();
        SetUp();
    }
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
