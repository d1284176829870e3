/*
 * Checks the animated views frame by frame on a clock the tests move by hand, so that progress
 * after a given number of milliseconds is exact and no test sleeps. Most tests start a change,
 * advance part of its length, look at the state in between, then pass the end. The last two need
 * no clock: one compares painted pixels, the other the runs a search term marks in a text.
 */
#include "controls_fixture.h"

#include "kit/ui/w_animation_switcher.h"
#include "kit/ui/w_ui_clock.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/controls/decorated_text.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/widgets/w_container.h"

#include <QLabel>

namespace {

class AnimatedViewsTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // From here time moves only through advance().
        WUiClock::instance().setManual(true);
    }
    void TearDown() override
    {
        // The clock is one shared instance, so a test that left it manual would freeze the
        // animations of those after it.
        WUiClock::instance().setManual(false);
        ControlsTest::TearDown();
    }
};

QLabel* labelled(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFixedSize(80, 30);
    return label;
}

} // namespace

TEST_F(AnimatedViewsTest, SwitcherAnimatesOnANewKeyOrKindOnly)
{
    WAnimationSwitcher switcher(labelled("one"), 400, QString("a"));
    showOffscreen(&switcher);
    EXPECT_FALSE(switcher.isSwitching());

    // Same kind, same key: replaced at once.
    switcher.setChild(labelled("one again"), QString("a"));
    EXPECT_FALSE(switcher.isSwitching());
    EXPECT_EQ(static_cast<QLabel*>(switcher.child())->text(), "one again");

    // Only the key changes: a 400 ms cross-fade.
    switcher.setChild(labelled("two"), QString("b"));
    EXPECT_TRUE(switcher.isSwitching());
    WUiClock::instance().advance(200);
    // 200 of 400 ms is half way.
    EXPECT_NEAR(switcher.progress(), 0.5, 0.05);
    WUiClock::instance().advance(200);
    EXPECT_FALSE(switcher.isSwitching());
    EXPECT_EQ(switcher.progress(), 1);

    // Another kind of view under the same key switches too.
    switcher.setChild(new QWidget, QString("b"));
    EXPECT_TRUE(switcher.isSwitching());
    // Runs this switch to its end.
    WUiClock::instance().advance(400);

    auto* scaled = WAnimationSwitcher::scale(labelled("s"), 300);
    showOffscreen(scaled);
    scaled->setChild(labelled("t"), QString("t"));
    // One millisecond short of the 300 the switch still runs; the next step reaches 316 and ends
    // it.
    WUiClock::instance().advance(299);
    EXPECT_TRUE(scaled->isSwitching());
    WUiClock::instance().advance(17);
    EXPECT_FALSE(scaled->isSwitching());
    delete scaled;
}

TEST_F(AnimatedViewsTest, ExpansionTileReportsCollapseAtOnceWhileTheContentShrinks)
{
    QList<bool> reported;
    // The tile hands its toggle to the header builder, and the test keeps the one from the latest
    // build to press it as a header would.
    std::function<void()> toggle;
    // The turn value each header was built at: the header follows the animation.
    QList<double> headerTurns;
    MyExpansionTile tile(
        [&](MyExpansionTile* built, bool, std::function<void()> t) {
            toggle = t;
            headerTurns << built->iconTurns();
            return labelled("header");
        },
        labelled("content"), true, [&](bool expanded) { reported << expanded; });
    showOffscreen(&tile);
    EXPECT_EQ(tile.heightFactor(), 1); // created open: full height at once
    EXPECT_TRUE(tile.contentPresent());

    toggle();
    // The listener hears of the collapse before the clock has moved, while the content stays until
    // the height has shrunk to nothing.
    EXPECT_EQ(reported, QList<bool>({ false }));
    EXPECT_TRUE(tile.contentPresent());
    WUiClock::instance().advance(100);
    EXPECT_TRUE(tile.contentPresent());
    EXPECT_GT(tile.heightFactor(), 0);
    EXPECT_LT(tile.heightFactor(), 1);
    EXPECT_GT(tile.iconTurns(), 0);
    // 220 ms in all, past the end of the collapse: the content goes and the icon is back at 0
    // turns from the 0.5 of an open tile.
    WUiClock::instance().advance(120);
    EXPECT_FALSE(tile.contentPresent());
    EXPECT_EQ(tile.iconTurns(), 0);
    // More than three builds show that the header is rebuilt during the animation and not just at
    // its two ends.
    EXPECT_GT(headerTurns.size(), 3);
    EXPECT_EQ(headerTurns.last(), 0);

    toggle();
    EXPECT_EQ(reported, QList<bool>({ false, true }));
    WUiClock::instance().advance(220);
    EXPECT_EQ(tile.iconTurns(), 0.5);
    EXPECT_EQ(headerTurns.last(), 0.5);
}

TEST_F(AnimatedViewsTest, BottomAppearReversedHalfWayNeverDropsItsChild)
{
    WBottomAppearAnimation view(false, labelled("actions"));
    showOffscreen(&view);
    EXPECT_FALSE(view.isShown());
    // Hidden, the view asks for no room in a layout.
    EXPECT_EQ(view.sizeHint(), QSize(0, 0));

    view.setAppearVisible(true);
    EXPECT_TRUE(view.isShown());
    WUiClock::instance().advance(300);
    EXPECT_EQ(view.progress(), 1);

    view.setAppearVisible(false);
    // Half of the 300 ms that were enough to appear, so the view is caught while leaving.
    WUiClock::instance().advance(150);
    EXPECT_TRUE(view.isShown());
    view.setAppearVisible(true);
    // 20 steps of 16 ms make 320 ms, enough to finish. Looking after each step would catch a child
    // dropped for a single frame.
    for (int i = 0; i < 20; ++i) {
        WUiClock::instance().advance(16);
        EXPECT_TRUE(view.isShown());
    }
    EXPECT_EQ(view.progress(), 1);

    view.setAppearVisible(false);
    WUiClock::instance().advance(320);
    EXPECT_FALSE(view.isShown());
    EXPECT_EQ(view.height(), 0);
}

TEST_F(AnimatedViewsTest, RotationViewsTurnOnTheClock)
{
    RotatableWidget chevron(labelled("v"), false);
    EXPECT_EQ(chevron.turns(), 0);
    chevron.setRotated(true);
    WUiClock::instance().advance(208);
    // Half a turn, which points the chevron the other way.
    EXPECT_EQ(chevron.turns(), 0.5);
    // Created rotated, it stands at its final angle with no clock step.
    RotatableWidget turned(labelled("v"), true);
    EXPECT_EQ(turned.turns(), 0.5);

    RotationIcon spinner;
    WUiClock::instance().advance(496);
    // Near half a turn after 496 ms means about a second for each round.
    EXPECT_NEAR(spinner.turns(), 0.5, 0.02);
    WUiClock::instance().advance(1008);
    // 1504 ms in all is about one and a half rounds; a value below 0.6 shows that the count starts
    // again at each full turn instead of reaching 1.5.
    EXPECT_LT(spinner.turns(), 0.6); // round and round
}

TEST_F(AnimatedViewsTest, ATurnedChildShowsWhatLiesBehindItsEmptyParts)
{
    // A chevron on a coloured pill: around the glyph the pill shows, not the window's grey.
    auto* chevron = new RotatableWidget(
        new WImage(
            { .source = QStringLiteral("svgs/common/chevron_up.bold.svg"), .size = 16, .color = WColors::black }),
        false);
    // 8 of padding on either side of the 16 pixel image fills the 32 pixel pill, so the chevron's
    // top left corner lies well inside the red.
    WContainer pill({ .child = chevron, .color = WColor(0xFFFF0000), .padding = QMarginsF(8, 8, 8, 8) });
    pill.resize(32, 32);
    showOffscreen(&pill);
    const QImage picture = pill.grab().toImage();
    const QPoint corner = chevron->mapTo(&pill, QPoint(0, 0));
    EXPECT_EQ(picture.pixelColor(corner), QColor(0xFFFF0000));
}

TEST(HighlightTextMatches, CaseInsensitiveLeftToRightAndNonOverlapping)
{
    using Runs = QList<std::pair<int, int>>;
    struct Case {
        QString text;
        QString term;
        Runs runs;
    };
    // Runs are start and length: "NOTES" is found at 8, after the eight characters of "Meeting ".
    // In "aaaa" the search goes on behind each match, giving 0 and 2 but not 1; in "aaa" the one
    // letter left after the first match is too short for another. An empty term matches nothing.
    const Case cases[] = {
        { "Meeting notes", "", {} },
        { "Meeting notes", "NOTES", { { 8, 5 } } },
        { "aaaa", "aa", { { 0, 2 }, { 2, 2 } } },
        { "aaa", "aa", { { 0, 2 } } },
        { "Ab ab AB", "ab", { { 0, 2 }, { 3, 2 }, { 6, 2 } } },
        { "short", "longer term", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HighlightText::matches(c.text, c.term), c.runs)
            << c.text.toStdString() << " / " << c.term.toStdString();
}
