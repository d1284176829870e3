/*
 * Checks the options page, a list with one ticked row that opens over the settings window: where
 * it starts scrolled, what a click does, and how the theme and language rows of the preferences
 * use it. A test opens the settings window, then the page, directly or by tapping a preference
 * row, clicks rows, and reads back the ticks, the scroll bar and the ids reported. Pages open as
 * spawned work, so the queue is drained before the top route is read.
 */
#include "settings_fixture.h"

#include "account/settings/app_preference_page.h"
#include "account/settings/options_page.h"
#include "account/settings/sp_card.h"
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_alert_views.h"
#include "kit/w_locale_utils.h"
#include "shell/layout/page_layout.h"
#include "support/snapshot.h"
#include "ui_kit/app/w_app_style.h"
#include "ui_kit/widgets/w_safe_area.h"
#include "ui_kit/widgets/w_text.h"

#include <QApplication>
#include <QLabel>

#include <cmath>

namespace optionstest {

using accounttest::SettingsWindowTest;

QRect rectIn(const QWidget* view, const QWidget* window)
{
    return QRect(view->mapTo(window, QPoint()), view->size());
}

// Ids count from 0 and names from 1: "o10" is row 10, shown as "Option 11". The tests take the
// digits of an id as the row's index.
QList<WOptionItem> numbered(int count)
{
    QList<WOptionItem> options;
    for (int i = 0; i < count; ++i) {
        WOptionItem option;
        option.id = QStringLiteral("o%1").arg(i);
        option.name = QStringLiteral("Option %1").arg(i + 1);
        options.append(option);
    }
    return options;
}

// Rounds the whole distance once and not each row: at 44.4 pixels a row, 9 rows are 400 pixels,
// where 9 rounded rows would be 396.
int rowPx(int rows)
{
    return int(std::lround(rows * WScreenUtil::instance().h(OptionsPage::kRowHeight)));
}

class OptionsPageTest : public SettingsWindowTest {
protected:
    // The page the top sub-page window shows, when it is a `Page`.
    template <typename Page> Page* topPage() const
    {
        auto* panel = qobject_cast<MacSubPageDialog*>(navigator->currentRoute()->view());
        return panel ? qobject_cast<Page*>(panel->page()) : nullptr;
    }

    // Opens the options page through the account services, over the settings window.
    OptionsPage* showOptions(QList<WOptionItem> options, const QString& selected, bool safeArea = false)
    {
        // Spawned and not awaited: the page must stay open while the test clicks in it. Ids arrive
        // in chosen, in the order of the clicks.
        spawn(Services::get<AccountServices>().showOptionsPage(
                  dialog, std::move(options), [this](const QString& id) { chosen.append(id); }, selected,
                  QStringLiteral("Pick one"), safeArea),
            "test.options");
        drain();
        return topPage<OptionsPage>();
    }

    // Returns every ticked row, not just the first, so that an old tick left beside the new one
    // fails a comparison.
    static QList<int> ticked(const OptionsPage* page)
    {
        QList<int> rows;
        const QList<WContainer*> built = page->list()->rows();
        for (int i = 0; i < built.size(); ++i)
            if (TOptionList::rowShowsTick(built[i]))
                rows.append(i);
        return rows;
    }

    // A click on a row as the user makes it: scrolled into view first.
    void choose(OptionsPage* page, int index)
    {
        // Looked up for each click, because a choice builds the rows again and an older pointer
        // would be stale.
        QWidget* row = page->list()->rows().at(index);
        // With margins of 0 a row already in full view moves nothing; the check that the scroll
        // position is kept depends on this.
        page->scrollArea()->ensureWidgetVisible(row, 0, 0);
        drain();
        tap(row);
        drain();
    }

    QStringList chosen;
};

TEST_F(OptionsPageTest, ALongListStartsWithTheChoiceAsTheFourthRowAShortOneAtTheTop)
{
    openWindow(QSize(1280, 800));
    // 80 % of 800 pixels holds 16 rows of 44 units.
    struct Case {
        const char* name;
        int count;
        QString selected;
        int rowsDown;
    };
    // Where the rows do not all fit, the offset is the chosen index less 3, and not below 0: index
    // 10 gives 7, index 4 gives 1, index 2 gives 0. An id that matches no row leaves the list at
    // the top. 17 options no longer fit, while 16 do and stay at 0 even with the last one chosen.
    const std::vector<Case> cases {
        { "30 options, the 11th chosen", 30, "o10", 7 },
        { "30 options, the 3rd chosen", 30, "o2", 0 },
        { "30 options, the 4th chosen", 30, "o3", 0 },
        { "30 options, the 5th chosen", 30, "o4", 1 },
        { "30 options, none matching", 30, "zz", 0 },
        { "17 options, the last chosen", 17, "o16", 13 },
        { "16 options (all fit), the last chosen", 16, "o15", 0 },
        { "5 options, the last chosen", 5, "o4", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(OptionsPage::initialOffset(numbered(c.count), c.selected, 800),
            c.rowsDown * WScreenUtil::instance().h(OptionsPage::kRowHeight));
        OptionsPage* page = showOptions(numbered(c.count), c.selected);
        ASSERT_NE(page, nullptr);
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        // Where the rows run out first, the list stops at its end.
        EXPECT_EQ(bar->value(), std::min(rowPx(c.rowsDown), bar->maximum()));
        // The check against the maximum would also pass if the bar could not scroll at all, so 30
        // options must reach the exact offset.
        if (c.count == 30) {
            EXPECT_EQ(bar->value(), rowPx(c.rowsDown));
        }
        EXPECT_EQ(page->list()->rows().size(), c.count);
        EXPECT_EQ(ticked(page), c.selected == "zz" ? QList<int> {} : QList<int> { QString(c.selected).mid(1).toInt() });
        // Closed before the next case, so that pages do not pile up and the settings window is on
        // top again.
        page->frame()->runBackAction();
        drain();
        EXPECT_EQ(navigator->currentRoute()->view(), dialog);
    }
    // A taller window fits more rows: 30 still scroll at 1000 pixels, not at 1800.
    EXPECT_GT(OptionsPage::initialOffset(numbered(30), "o10", 1000), 0);
    // 16 rows fit in 80 % of 800, or 640 pixels, so a row is at most 40 high; 30 rows need at most
    // 1200, and 80 % of 1800 is 1440.
    EXPECT_EQ(OptionsPage::initialOffset(numbered(30), "o10", 1800), 0);
}

TEST_F(OptionsPageTest, AChoiceTicksAtOnceReportsEveryClickAndLeavesThePageOpen)
{
    openWindow(QSize(1280, 800));
    OptionsPage* page = showOptions(numbered(30), QStringLiteral("o10"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->frame()->titleText()->text(), QStringLiteral("Pick one"));
    EXPECT_EQ(page->list()->rows().at(0)->height(), rowPx(1));

    choose(page, 12);
    EXPECT_EQ(page->selected(), QStringLiteral("o12"));
    EXPECT_EQ(ticked(page), QList<int> { 12 });
    EXPECT_EQ(chosen, QStringList { QStringLiteral("o12") });
    // The same row again reports again; the page stays.
    choose(page, 12);
    EXPECT_EQ(chosen, (QStringList { QStringLiteral("o12"), QStringLiteral("o12") }));
    EXPECT_EQ(topPage<OptionsPage>(), page);
    // Where the user scrolled stays put while the tick moves.
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    // Row 14 is then the sixth from the top and in view, so choosing it needs no scrolling; a
    // change of the bar would come from the rebuilt list.
    bar->setValue(rowPx(9));
    choose(page, 14);
    EXPECT_EQ(bar->value(), rowPx(9));
    EXPECT_EQ(ticked(page), QList<int> { 14 });
    EXPECT_EQ(chosen.size(), 3);

    // A click beside the window closes it; nothing more is reported.
    QTest::mouseClick(navigator->currentRoute()->layer(), Qt::LeftButton, {}, QPoint(8, 8));
    drain();
    EXPECT_EQ(navigator->currentRoute()->view(), dialog);
    EXPECT_EQ(chosen.size(), 3);
}

TEST_F(OptionsPageTest, TheThemeRowOfThePreferencesSwitchesTheModeThroughTheOptionsPage)
{
    // Light is set outright because the rows stand for light, dark and system in that order, and
    // row 0 is expected to be ticked.
    openWindow(QSize(1280, 800), WThemeMode::light);
    spawn(dialog->settingsPage()->handleTapPreference(), "test.preferences");
    drain();
    auto* preferences = topPage<AppPreferencePage>();
    ASSERT_NE(preferences, nullptr);
    tap(preferences->appearanceCard()->rows().at(0));
    drain();
    OptionsPage* page = topPage<OptionsPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->frame()->titleText()->text(), wTr(Msg::commonThemeTheme));
    EXPECT_EQ(ticked(page), QList<int> { 0 });

    // The rows hold the focus while the choice rebuilds them (and the theme everything else): it
    // stays on the page, so Escape still reaches the settings window.
    QApplication::setActiveWindow(page->window());
    page->list()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), page->list());
    choose(page, 1);
    EXPECT_EQ(switcher->mode(), WThemeMode::dark);
    EXPECT_EQ(ticked(page), QList<int> { 1 });
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(page->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == page);
    // The page's frame is built again in the dark theme, and so are the settings window beneath
    // (its card, side and page) and the window's card around this page.
    EXPECT_EQ(page->frame()->titleText()->effectiveStyle().color, myColorTheme().text);
    EXPECT_EQ(dialog->titleText()->effectiveStyle().color, myColorTheme().text);
    EXPECT_EQ(dialog->card()->look().color, myColorTheme().background);
    EXPECT_EQ(dialog->card()->look().borderColor, myColorTheme().divider);
    ASSERT_NE(dialog->entry(QStringLiteral("account")), nullptr);
    EXPECT_EQ(dialog->entry(QStringLiteral("account"))->titleText()->effectiveStyle().color, myColorTheme().text);
    auto* panel = qobject_cast<MacSubPageDialog*>(navigator->currentRoute()->view());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->card()->look().color, myColorTheme().background);
    // The page pointer from before the theme change is still good: the page rebuilds its contents
    // and is not replaced.
    choose(page, 2);
    EXPECT_EQ(switcher->mode(), WThemeMode::system);

    // Back on the preferences page, its row names the mode chosen.
    page->frame()->runBackAction();
    drain();
    ASSERT_EQ(topPage<AppPreferencePage>(), preferences);
    auto* trailing
        = preferences->appearanceCard()->rows().at(0)->findChild<WText*>(QStringLiteral("SpCardItemTrailing"));
    ASSERT_NE(trailing, nullptr);
    EXPECT_EQ(trailing->text(), wTr(Msg::commonThemeSystem));
}

TEST_F(OptionsPageTest, TheLanguageRowSwitchesTheInterfaceLanguageAndSaysSo)
{
    QStringList stored;
    WLocaleUtils& locales = WLocaleUtils::instance();
    // Doubles for the stored and the device language, so the start is en-US on any machine and a
    // write lands in stored. They must be set before init() runs.
    locales.setSources({ .readStoredLanguage = [] { return std::optional<QString>(QStringLiteral("en-US")); },
        .storeLanguage = [&stored](const QString& tag) { stored.append(tag); },
        .deviceLocale = [] { return WLocale(QStringLiteral("en"), QStringLiteral("US")); } });
    testsupport::await(locales.init(WLocaleUtils::interfaceLocales()));
    openWindow(QSize(1280, 800));
    spawn(dialog->settingsPage()->handleTapPreference(), "test.preferences");
    drain();
    auto* preferences = topPage<AppPreferencePage>();
    ASSERT_NE(preferences, nullptr);
    tap(preferences->appearanceCard()->rows().at(1));
    drain();
    OptionsPage* page = topPage<OptionsPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->frame()->titleText()->text(), wTr(Msg::commonLanguage));
    // Kept inside the safe area; 20 languages do not fit, so the list starts at English.
    EXPECT_NE(page->findChild<WSafeArea*>(), nullptr);
    const QList<WOptionItem>& options = page->options();
    ASSERT_EQ(options.size(), 20);
    // Looked up by id, so the test does not depend on the order of the languages; -1 means not
    // found.
    qsizetype english = -1;
    qsizetype german = -1;
    for (qsizetype i = 0; i < options.size(); ++i) {
        if (options[i].id == QStringLiteral("en-US"))
            english = i;
        if (options[i].id == QStringLiteral("de-DE"))
            german = i;
    }
    ASSERT_GE(english, 0);
    ASSERT_GE(german, 0);
    EXPECT_EQ(ticked(page), QList<int> { int(english) });
    // The fourth-row rule again: English at index 10 would start the list 7 rows down, at index 3
    // or less at the top, and no further than the list's end.
    EXPECT_EQ(page->scrollArea()->verticalScrollBar()->value(),
        std::min(rowPx(int(std::max<qsizetype>(english - 3, 0))), page->scrollArea()->verticalScrollBar()->maximum()));

    choose(page, int(german));
    // The switch of language goes on after the click returns, so the alert is waited for and not
    // expected after one drain.
    ASSERT_TRUE(settle([&] { return qobject_cast<WIosAlertView*>(navigator->currentRoute()->view()) != nullptr; }));
    EXPECT_EQ(locales.language().toLanguageTag(), QStringLiteral("de-DE"));
    EXPECT_EQ(stored, QStringList { QStringLiteral("de-DE") });
    auto* alert = qobject_cast<WIosAlertView*>(navigator->currentRoute()->view());
    QStringList texts;
    for (const WText* text : alert->findChildren<WText*>())
        texts.append(text->text());
    for (const QLabel* label : alert->findChildren<QLabel*>())
        texts.append(label->text());
    // Said in the language just chosen.
    EXPECT_TRUE(texts.contains(wTr(Msg::pageSettingsLanguageChanged)));
    // Without this the check above could pass on an English text, were German missing for the key.
    EXPECT_NE(wTr(Msg::pageSettingsLanguageChanged), QStringLiteral("Language changed"));
    ASSERT_EQ(alert->buttons().size(), 1);
    alert->buttons().at(0)->click();
    drain();
    // The options page is still there, German ticked.
    ASSERT_EQ(topPage<OptionsPage>(), page);
    EXPECT_EQ(ticked(page), QList<int> { int(german) });
    // Both objects are shared by the whole process; the language chosen here must not carry over
    // into later tests.
    locales.resetForTesting();
    testsupport::await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
}

class OptionsSnapshotTest : public OptionsPageTest {
protected:
    void SetUp() override
    {
        OptionsPageTest::SetUp();
        useAppStyle();
    }
};

TEST_F(OptionsSnapshotTest, TheOptionsPageInTheSubPageWindow)
{
    for (const bool dark : { false, true }) {
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(mode.toStdString());
        reopen(dark);
        OptionsPage* page = showOptions(numbered(30), QStringLiteral("o10"));
        ASSERT_NE(page, nullptr);
        const QImage image = testsupport::writeSnapshot(window.get(), QStringLiteral("after_options_page_") + mode);
        ASSERT_FALSE(image.isNull());

        auto* panel = qobject_cast<MacSubPageDialog*>(navigator->currentRoute()->view());
        ASSERT_NE(panel, nullptr);
        const QRect panelRect = rectIn(panel, window.get());
        EXPECT_EQ(panelRect.size(), QSize(648, 680));
        // The list 16 units in from both sides of the page, its rows 44 units high.
        const QRect list = rectIn(page->list(), window.get());
        const QRect content = rectIn(panel->content(), window.get());
        EXPECT_EQ(list.left() - content.left(), int(std::lround(WScreenUtil::instance().w(16))));
        // The scroll bar may take room on the right, so that side may differ by its width and a
        // pixel of rounding.
        EXPECT_NEAR(content.right() - list.right(), list.left() - content.left(), WAppStyle::kScrollBarWidth + 1);
        // Scrolled: the 11th row is the fourth from the top of the visible list.
        const QRect viewport = rectIn(page->scrollArea()->viewport(), window.get());
        const QRect chosen = rectIn(page->list()->rows().at(10), window.get());
        // Three full rows stand above it. The less 1 makes the strict comparison accept a top
        // exactly at three rows.
        EXPECT_GT(chosen.top(), viewport.top() + rowPx(3) - 1);
        EXPECT_LT(chosen.top(), viewport.top() + rowPx(4));
        EXPECT_EQ(ticked(page), QList<int> { 10 });
        // The list's own fill inside the page's background.
        const QColor fill = image.pixelColor(list.center().x(), chosen.center().y());
        // The expected colour is the fill laid over the page's background by its alpha, channel by
        // channel: 0 over 255 with an alpha of 0.04 gives 244.8, rounded to 245. The sample is
        // taken at mid-list, in the chosen row.
        EXPECT_EQ(fill.rgb(), [&] {
            const QColor over = TOptionList::background().toQColor();
            const QColor under = myColorTheme().background.toQColor();
            const double a = over.alphaF();
            return qRgb(int(std::lround(under.red() * (1 - a) + over.red() * a)),
                int(std::lround(under.green() * (1 - a) + over.green() * a)),
                int(std::lround(under.blue() * (1 - a) + over.blue() * a)));
        }());
        // 4 pixels in lies within the list's side margin, so only the page's background shows
        // here.
        EXPECT_EQ(image.pixelColor(content.left() + 4, content.bottom() - 20).rgb(),
            myColorTheme().background.toQColor().rgb());
    }
}

} // namespace optionstest
