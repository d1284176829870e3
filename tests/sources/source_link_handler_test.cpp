// Note links beside an audio or video source: web addresses, time marks, and the seek targets
// they reach by key.
#include "source_brief_fixture.h"

#include "sources/brief/source_seek_targets.h"
#include "support/stderr_capture.h"

using namespace sourcestest;

namespace {

class SourceLinkHandlerTest : public SourceBriefFixture {
protected:
    // Polls the fixture's launch record until some entry has exactly this text. The whole record
    // is scanned, so an earlier launch of the same address also counts, and the result is false
    // only once the wait runs out.
    bool launched(const QString& url)
    {
        return testsupport::waitUntil([&] {
            for (const auto& [target, mode] : launcher->launches)
                if (target.toString() == url)
                    return true;
            return false;
        });
    }
};

} // namespace

TEST_F(SourceLinkHandlerTest, TextSourcesHaveNoHandler)
{
    // The handler is tested as a bool: an empty one means the source kind offers no links to tap.
    EXPECT_FALSE(SourceUtils::createHandleTapLink(text(), QStringLiteral("k")));
    EXPECT_FALSE(SourceUtils::createHandleTapLink(web(), QStringLiteral("k")));
    EXPECT_FALSE(SourceUtils::createHandleTapLink(image(800, 1), QStringLiteral("k")));
    EXPECT_TRUE(SourceUtils::createHandleTapLink(audio(), QStringLiteral("k")));
    EXPECT_TRUE(SourceUtils::createHandleTapLink(video(), QStringLiteral("k")));
}

TEST_F(SourceLinkHandlerTest, AudioMarksSeekThePanePlayer)
{
    SourceDetailsBriefParams made = params(audio());
    made.seekKey = QStringLiteral("notebook-3-pane");
    SourceDetailsBrief* view = pane(made);
    auto* player = static_cast<FakeAudioPlayer*>(view->player());
    ASSERT_NE(player, nullptr);
    // The handler gets a freshly made audio source and the key, not the view, so the key is its
    // only link to the pane's player.
    const SourceUtils::LinkHandler handler = SourceUtils::createHandleTapLink(audio(), made.seekKey);
    // Marks are read from the right as seconds, minutes and hours, then sent in milliseconds:
    // 1:02:03 is 3600 + 120 + 3 = 3723 s, so 3723000.
    const QList<std::tuple<QString, QString>> cases {
        { "01:05", "seek 65000" }, { "1:02:03", "seek 3723000" }, { "ab:cd", "seek 0" }, // unreadable parts count as 0
    };
    for (const auto& [link, seek] : cases) {
        // Cleared for each mark, because the comparison expects exactly one seek followed by one
        // resume.
        player->calls.clear();
        handler(link);
        EXPECT_EQ(player->calls, (QStringList { seek, "resume" })) << link.toStdString();
    }
    // Web addresses open outside, the player stays.
    player->calls.clear();
    handler(QStringLiteral("www.x"));
    EXPECT_TRUE(launched(QStringLiteral("www.x")));
    handler(QStringLiteral("https://example.org/a"));
    EXPECT_TRUE(launched(QStringLiteral("https://example.org/a")));
    EXPECT_TRUE(player->calls.isEmpty());

    // New values keep the same player under the key; a text source leaves the key, and
    // without the pane nothing seeks.
    view->setParams(made);
    EXPECT_EQ(view->player(), player);
    view->setParams(params(text()));
    EXPECT_EQ(view->player(), nullptr);
    EXPECT_FALSE(SourceSeekTargets::seek(made.seekKey, 3));
    view->setParams(made);
    EXPECT_TRUE(SourceSeekTargets::seek(made.seekKey, 3));
    // From here on view and player must not be touched; only the handler, which outlives the pane,
    // is still used.
    delete holder;
    testsupport::StderrCapture capture;
    handler(QStringLiteral("00:10"));
    EXPECT_TRUE(capture.text().contains(QStringLiteral("Invalid link: 00:10")));
}

TEST_F(SourceLinkHandlerTest, VideoMarksOpenTheVideoThere)
{
    const SourceUtils::LinkHandler handler = SourceUtils::createHandleTapLink(video(), QStringLiteral("k"));
    handler(QStringLiteral("1:30"));
    // 1:30 becomes 90 whole seconds in the t parameter, unlike the milliseconds an audio player
    // gets.
    EXPECT_TRUE(launched(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=90")));
    handler(QStringLiteral("www.x"));
    EXPECT_TRUE(launched(QStringLiteral("www.x")));
    // A video without an address opens nothing.
    SourceModel bare = video();
    bare.payload->url.reset();
    launcher->launches.clear();
    SourceUtils::createHandleTapLink(bare, QStringLiteral("k"))(QStringLiteral("0:10"));
    // Nothing can be polled for when no launch is expected, so pending work is given time to run
    // before the record is checked.
    settle();
    EXPECT_TRUE(launcher->launches.empty());
}

TEST_F(SourceLinkHandlerTest, SeekTargetsFollowTheirOwners)
{
    QList<qint64> first;
    QList<qint64> second;
    auto a = std::make_unique<QObject>();
    auto b = std::make_unique<QObject>();
    // The callbacks capture the lists by reference, so the lists are declared ahead of the owners
    // and outlive them.
    SourceSeekTargets::attach(QStringLiteral("key"), a.get(), [&](qint64 s) { first << s; });
    EXPECT_EQ(SourceSeekTargets::owner(QStringLiteral("key")), a.get());
    EXPECT_TRUE(SourceSeekTargets::seek(QStringLiteral("key"), 5));
    // A newer view takes the key; the older one's end leaves it alone.
    SourceSeekTargets::attach(QStringLiteral("key"), b.get(), [&](qint64 s) { second << s; });
    // The first owner dies after losing the key. Its cleanup must check who holds the key now;
    // dropping the entry blindly would make the seek to 7 fail.
    a.reset();
    EXPECT_TRUE(SourceSeekTargets::seek(QStringLiteral("key"), 7));
    EXPECT_EQ(first, QList<qint64> { 5 });
    EXPECT_EQ(second, QList<qint64> { 7 });
    b.reset();
    EXPECT_FALSE(SourceSeekTargets::seek(QStringLiteral("key"), 9));
    EXPECT_EQ(SourceSeekTargets::owner(QStringLiteral("key")), nullptr);
    // Empty keys and owners register nothing.
    QObject owner;
    // The owner here is alive, so it is the empty key alone that is refused.
    SourceSeekTargets::attach(QString(), &owner, [](qint64) {});
    EXPECT_FALSE(SourceSeekTargets::seek(QString(), 1));
}
