/*
 * Opens the preference page and the account page as sub page dialogs in a test window and compares
 * their rows, colours and geometry with the state behind them. State enters through the user,
 * settings and phone stores, the key-value storage or a scripted server; the tests then read the
 * page's cards back as plain texts or sample pixels from a snapshot. Page accessors are called
 * again after a change, because a page may have rebuilt its rows by then. Stores have to be
 * mounted before a page opens, and a theme mode has to be in force before the views that use it
 * are built.
 */
#include "account_fixture.h"

#include "account/settings/app_preference_page.h"
#include "account/settings/my_account_page.h"
#include "account/settings/settings_page_body.h"
#include "account/settings/settings_section.h"
#include "account/settings/sp_card.h"
#include "data/catalog/app_message_keys.h"
#include "data/db/db_migrations.h"
#include "data/db/db_tables.h"
#include "data/models/settings_model.h"
#include "kit/db/w_db.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "recording/phone/phone_call_provider.h"
#include "recording/views/w_settings_item.h"
#include "shell/startup/settings_provider.h"
#include "shell/subscribe/subscribe_for_update_sheet.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/dialogs/mac_sub_page_dialog.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_text.h"

#include "support/snapshot.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

namespace {

using accounttest::AccountTest;
using Json = nlohmann::ordered_json;

// The texts of a card's rows: title and, when shown, the trailing text.
struct RowTexts {
    QString title;
    QString trailing;
    bool arrow = false;
};

// Looks the labels up by object name inside each row, so the result depends on those names and not
// on the row's class. A label that isn't found leaves its text null, which compares equal to "": a
// row without a trailing label and one with an empty label look the same here. The list keeps the
// card's row order, which the tests index into.
QList<RowTexts> rowTexts(const SpCard* card)
{
    QList<RowTexts> rows;
    for (QWidget* row : card->rows()) {
        RowTexts texts;
        if (auto* title = row->findChild<WText*>(QStringLiteral("SpCardItemTitle")))
            texts.title = title->text();
        if (auto* trailing = row->findChild<WText*>(QStringLiteral("SpCardItemTrailing")))
            texts.trailing = trailing->text();
        texts.arrow = row->findChild<QWidget*>(QStringLiteral("SpCardArrow")) != nullptr;
        rows.append(texts);
    }
    return rows;
}

// The settings pages over a signed-in user, each pushed the way the settings open them.
class SettingsPagesTest : public AccountTest {
protected:
    // The database is initialised and made the global instance before the root window and the
    // stores exist, so code that asks for WDb from then on gets this one. An assertion that fails
    // in here makes the test body be skipped, though TearDown still runs; that is why the store
    // pointers start as null.
    void SetUp() override
    {
        AccountTest::SetUp();
        ASSERT_TRUE(dbDir.isValid());
        testsupport::await(db.init(dbDir.filePath(QStringLiteral("w.db")), dbTables(), onDbUpgrade()));
        WDb::setInstance(&db);
        openRoot();
        mountStores();
    }
    // Takes things down in the reverse sense: the base fixture first, then the stores this class
    // allocated, then the global database pointer. The pointer has to be cleared here because db
    // is a member and dies with the fixture, while the instance pointer would outlive it.
    void TearDown() override
    {
        WLoadingUtils::dismiss();
        AccountTest::TearDown();
        delete settings;
        settings = nullptr;
        delete phone;
        phone = nullptr;
        WDb::setInstance(nullptr);
    }
    // Mounts plain pointers that this fixture goes on owning: TearDown and reopen delete them.
    // Whoever replaces the stores must reset the mounted keys first, as reopen does, or lookups
    // would reach a deleted store.
    void mountStores()
    {
        settings = new SettingsProvider;
        WKeys::instance().mount(settings);
        phone = new PhoneCallProvider;
        WKeys::instance().mount(phone);
    }

    // The window built again under the mode in force (views read the theme when built).
    void reopen()
    {
        // The order matters: the window and its views go first, then the mounted keys, and the
        // stores they refer to last. Pointers to pages, rows or stores taken before this call are
        // dangling afterwards, so callers have to fetch them again and repeat the sign-in and the
        // store data.
        MacDesktopSubPageController::instance().resetForTesting();
        window.reset();
        WKeys::instance().resetForTests();
        delete users;
        delete config;
        delete settings;
        delete phone;
        openRoot();
        mountStores();
    }

    void signIn(Json user)
    {
        users->setUser(WUser::fromJson(user));
        drain();
    }
    // Spawns the dialog's task instead of awaiting it, since that task stays pending while the
    // dialog is open and awaiting it would hang the test. The drain lets the dialog be built, so
    // the returned page can be inspected at once.
    template <typename Page> Page* open()
    {
        auto* page = new Page;
        spawn(showMacSubPageDialog(window.get(), page), "test.settingsPage");
        drain();
        return page;
    }

    // Declared ahead of db on purpose of lifetime: members are destroyed in reverse order, so the
    // database object goes before the directory holding its file is removed.
    QTemporaryDir dbDir;
    WDb db;
    SettingsProvider* settings = nullptr;
    PhoneCallProvider* phone = nullptr;
};

} // namespace

TEST_F(SettingsPagesTest, PreferencesShowTheStoresAndFollowThem)
{
    signIn({ { "id", 7 }, { "login_id", "zub.abc" }, { "channel", "email" } });
    const WThemeModeSwitcher switcher(WThemeMode::dark, std::make_shared<accounttest::NoThemeStore>());
    auto* page = open<AppPreferencePage>();
    ASSERT_EQ(page->sections().size(), 3);
    const QStringList titles { "NOTE SETTINGS", "APPEARANCE AND LANGUAGE", "RECORDING SETTINGS" };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(page->sections().at(i)->titleText()->text(), titles.at(i).toUpper());

    // Hashtags: off without settings or switch, on with it; the page follows each change.
    struct Case {
        const char* name;
        std::optional<Json> record;
        const char* shown;
    };
    // The order is part of the test. One page lives through the four cases, so "switch off" after
    // "switch on" shows the row going back from On to Off, which the first two cases, both Off
    // from the start, could not show.
    const std::vector<Case> cases {
        { "no settings", std::nullopt, "Off" },
        { "switch unset", Json { { "uid", 7 }, { "data", { { "tags", Json::array() } } } }, "Off" },
        { "switch on", Json { { "uid", 7 }, { "data", { { "tag_enabled", true } } } }, "On" },
        { "switch off", Json { { "uid", 7 }, { "data", { { "tag_enabled", false } } } }, "Off" },
    };
    for (const Case& c : cases) {
        // Nothing drains between the store's change and the reading, so the page has to be up to
        // date by the time noteCard() is called. The card is fetched anew in each pass for the
        // same reason.
        settings->setSettings(c.record ? std::optional(SettingsModel::fromJson(*c.record)) : std::nullopt);
        const QList<RowTexts> rows = rowTexts(page->noteCard());
        ASSERT_EQ(rows.size(), 4) << c.name;
        EXPECT_EQ(rows.at(1).title, "Hashtags") << c.name;
        EXPECT_EQ(rows.at(1).trailing, c.shown) << c.name;
        EXPECT_TRUE(rows.at(1).arrow) << c.name;
    }
    EXPECT_EQ(rowTexts(page->noteCard()).at(0).title, wTr(Msg::settingsSync));
    EXPECT_EQ(rowTexts(page->noteCard()).at(2).title, wTr(Msg::pageHomeFolders));
    EXPECT_EQ(rowTexts(page->noteCard()).at(3).title, wTr(Msg::settingsClearHistory));

    // Appearance: the mode in force and the interface language by name.
    const QList<RowTexts> appearance = rowTexts(page->appearanceCard());
    ASSERT_EQ(appearance.size(), 2);
    EXPECT_EQ(appearance.at(0).trailing, "Dark");
    EXPECT_EQ(appearance.at(1).trailing, "English");
    EXPECT_TRUE(appearance.at(1).arrow);
}

TEST_F(SettingsPagesTest, TheThemeRowNamesEachMode)
{
    auto switcher = std::make_unique<WThemeModeSwitcher>(WThemeMode::light, std::make_shared<accounttest::NoThemeStore>());
    auto* page = open<AppPreferencePage>();
    // The switcher starts in light mode, so light comes last: dark, system, light makes each step
    // a real change of mode, and a label that never moved would fail at the first.
    for (const auto& [mode, name] : std::vector<std::pair<WThemeMode, const char*>> {
             { WThemeMode::dark, "Dark" }, { WThemeMode::system, "System" }, { WThemeMode::light, "Light" } }) {
        switcher->setMode(mode);
        EXPECT_EQ(rowTexts(page->appearanceCard()).at(0).trailing, name);
    }
}

TEST_F(SettingsPagesTest, BackupIsOffUntilToggledThenStoredOn)
{
    auto* page = open<AppPreferencePage>();
    ASSERT_NE(page->backupRow(), nullptr);
    EXPECT_EQ(page->backupRow()->data().value, false);
    // The expected height is rounded to whole pixels after scaling. At a scale of 0.9, for
    // example, 76 units are 68.4 and the row would be 68 pixels high.
    EXPECT_EQ(page->backupRow()->height(), int(std::round(WScreenUtil::instance().h(76))));
    page->backupRow()->tap();
    // The tap returns before the value is stored, so the test polls. Storage and row are awaited
    // separately because the one can change before the other; the switch itself is read only after
    // both agree.
    ASSERT_TRUE(settle([&] { return WStorageUtils::getBool(QStringLiteral("backup")) == true; }));
    ASSERT_TRUE(settle([&] { return page->backupRow()->data().value == true; }));
    EXPECT_TRUE(page->backupRow()->toggle()->value());
    page->backupRow()->tap();
    ASSERT_TRUE(settle([&] { return WStorageUtils::getBool(QStringLiteral("backup")) == false; }));
}

TEST_F(SettingsPagesTest, AccountRowsFollowTheUser)
{
    // One user and what the page should show for it. bindCard is separate from channel because the
    // label doesn't decide it: "skip" and "phone" both read "Guest account", yet only the first
    // gets the bind card. An empty email means that the e-mail row is left out altogether.
    struct Case {
        const char* name;
        Json user;
        bool bindCard;
        QString id;
        std::optional<QString> email;
        const char* channel;
    };
    // The shown id is at most the last nine characters of login_id: "zub.12345678901234567" gives
    // "901234567", while the six characters of "zub.xy" stay whole, prefix included. An e-mail of
    // blanks counts as none, so the apple user has three rows instead of four.
    const std::vector<Case> cases {
        { "guest", { { "id", 1 }, { "login_id", "zub" }, { "channel", "skip" } }, true, "zub", std::nullopt,
            "Guest account" },
        { "e-mail user",
            { { "id", 2 }, { "login_id", "zub.12345678901234567" }, { "email", "a@b.co" }, { "channel", "email" } },
            false, "901234567", QString("a@b.co"), "Email" },
        { "apple, blank e-mail", { { "id", 3 }, { "login_id", "zub.xy" }, { "email", "  " }, { "channel", "apple" } },
            false, "zub.xy", std::nullopt, "Apple" },
        { "google", { { "id", 4 }, { "login_id", "zub.g" }, { "channel", "google" } }, false, "zub.g", std::nullopt,
            "Google" },
        { "other channel", { { "id", 5 }, { "login_id", "zub.o" }, { "channel", "phone" } }, false, "zub.o",
            std::nullopt, "Guest account" },
    };
    // Opened once, before the users of the table sign in, so each case checks that the open page
    // follows a change of user and not merely that a new page is built correctly.
    auto* page = open<MyAccountPage>();
    for (const Case& c : cases) {
        signIn(c.user);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(page->bindCard() != nullptr, c.bindCard);
        if (page->bindCard()) {
            const QList<RowTexts> bind = rowTexts(page->bindCard());
            ASSERT_EQ(bind.size(), 1);
            EXPECT_EQ(bind.at(0).title, wTr(Msg::settingsBindYourAccount));
        }
        QList<RowTexts> rows = rowTexts(page->infoCard());
        ASSERT_EQ(rows.size(), c.email ? 4 : 3);
        EXPECT_EQ(rows.at(0).title, wTr(Msg::settingsUserId));
        EXPECT_EQ(rows.at(0).trailing, c.id);
        if (c.email) {
            EXPECT_EQ(rows.at(1).title, wTr(Msg::settingsLoginEmail));
            EXPECT_EQ(rows.at(1).trailing, *c.email);
            // Dropping the e-mail row, once checked, lines the two layouts up: what was at 2 and 3
            // moves to 1 and 2, and the checks below serve users with and without an address.
            rows.removeAt(1);
        }
        EXPECT_EQ(rows.at(1).title, wTr(Msg::settingsLoggedInWith));
        EXPECT_EQ(rows.at(1).trailing, c.channel);
        EXPECT_EQ(rows.at(2).title, wTr(Msg::settingsSubscribeForUpdates));
        EXPECT_EQ(rows.at(2).trailing, "");
        EXPECT_TRUE(rows.at(2).arrow);

        const QList<RowTexts> actions = rowTexts(page->actionCard());
        ASSERT_EQ(actions.size(), 2);
        EXPECT_EQ(actions.at(0).title, wTr(Msg::settingsLogout));
        EXPECT_EQ(actions.at(1).title, wTr(Msg::settingsDeleteAccount));
    }
}

TEST_F(SettingsPagesTest, SubscribedShowsOnceTheAddressIsStoredAndRowsCopy)
{
    signIn({ { "id", 2 }, { "login_id", "zub.12345678901234567" }, { "email", "a@b.co" }, { "channel", "email" } });
    auto* page = open<MyAccountPage>();
    testsupport::await(WStorageUtils::putString(QStringLiteral("email"), QStringLiteral("news@b.co")));
    // The page is rebuilt by hand after the write, so the check covers what a build reads from
    // storage and doesn't expect the page to notice the write. The subscribe row is at index 3
    // because this user has an e-mail row before it.
    page->rebuild();
    EXPECT_EQ(rowTexts(page->infoCard()).at(3).trailing, wTr(Msg::settingsSubscribeForUpdatesSubscribed));

    // The destructive row in red; the hint under the card.
    auto* deleteTitle = page->actionCard()->rows().at(1)->findChild<WText*>(QStringLiteral("SpCardItemTitle"));
    ASSERT_NE(deleteTitle, nullptr);
    EXPECT_EQ(deleteTitle->effectiveColor(), SpCard::kDestructive.toQColor());
    EXPECT_EQ(page->deleteHint()->text(), wTr(Msg::pageSettingsDeleteAccountHint));

    for (const auto& [row, copied] :
        std::vector<std::pair<int, QString>> { { 0, QStringLiteral("901234567") }, { 1, QStringLiteral("a@b.co") } }) {
        // Clearing first makes sure that a matching text comes from this click and not from what
        // the clipboard held before.
        QGuiApplication::clipboard()->clear();
        QWidget* view = page->infoCard()->rows().at(row);
        // Clicks four pixels from the right edge at half height, which shows that the row takes
        // clicks out to its end and not just on its title.
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() - 4, view->height() / 2));
        ASSERT_TRUE(settle([&] { return QGuiApplication::clipboard()->text() == copied; })) << row;
        EXPECT_EQ(overlayText(), wTr(Msg::commonContentCopiedToClipboard));
    }
}

TEST_F(SettingsPagesTest, TheSubscribeRowOpensTheSheetAndShowsSubscribedOnceItCloses)
{
    signIn({ { "id", 2 }, { "login_id", "zub.12345678901234567" }, { "email", "a@b.co" }, { "channel", "email" } });
    auto* page = open<MyAccountPage>();
    QWidget* row = page->infoCard()->rows().at(3);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    SubscribeForUpdateSheet* sheet = nullptr;
    // The sheet comes up asynchronously, so the route on top is examined again at each poll. The
    // lambda stores the sheet in the outer variable as it succeeds, which is what the lines after
    // it use; with no navigator, no route or another view on top it yields null and polling goes
    // on.
    ASSERT_TRUE(settle([&] {
        WNavigator* over = WNavigator::of(page);
        WRoute* route = over ? over->currentRoute() : nullptr;
        sheet = route ? qobject_cast<SubscribeForUpdateSheet*>(route->view()) : nullptr;
        return sheet != nullptr;
    }));
    sheet->emailField()->setText(QStringLiteral("news@b.co"));
    QTest::mouseClick(sheet->sheet()->button(), Qt::LeftButton);
    // Waiting for the request proves that the click reached the server exactly once before the
    // page is examined. The row pointer from above isn't used after this: the page builds its rows
    // again, so the next check fetches the card at each poll.
    ASSERT_TRUE(settle([&] { return server.count(QStringLiteral("/rest/zub_track"), QStringLiteral("POST")) == 1; }));
    // Closed after the first sign-up: the page is built again with the row marked.
    ASSERT_TRUE(settle(
        [&] { return rowTexts(page->infoCard()).at(3).trailing == wTr(Msg::settingsSubscribeForUpdatesSubscribed); }));
    EXPECT_EQ(WStorageUtils::getString(QStringLiteral("email")), QStringLiteral("news@b.co"));
}

namespace {

// Position and size of a view in the window's coordinates, the ones used to sample snapshots; the
// window must be an ancestor of the view. QRect's right() and bottom() are inclusive, hence the "-
// 1" in the gap checks: a block at top 0 with height 50 has bottom 49, and one starting at 68 lies
// 68 - 49 - 1 = 18 pixels below it.
QRect rectIn(const QWidget* view, const QWidget* window)
{
    return QRect(view->mapTo(window, QPoint()), view->size());
}

// What every settings sub page shares: the panel's look, the column's margins, the cards' colour.
void expectSettingsColumn(const QImage& image, const QWidget* window, const QList<QWidget*>& blocks, bool dark)
{
    // A failed assertion here ends this helper only; the calling test carries on with its next
    // line. The image must show the window in its present layout, because rectangles are read from
    // the live widgets and colours from the image.
    ASSERT_FALSE(blocks.isEmpty());
    const QRect first = rectIn(blocks.first(), window);
    for (int i = 1; i < blocks.size(); ++i) {
        const QRect previous = rectIn(blocks.at(i - 1), window);
        const QRect block = rectIn(blocks.at(i), window);
        // One column, blocks 20 units apart.
        EXPECT_EQ(block.left(), first.left()) << i;
        EXPECT_EQ(block.width(), first.width()) << i;
        EXPECT_EQ(block.top() - previous.bottom() - 1, int(std::lround(WScreenUtil::instance().h(20)))) << i;
    }
    // The page's background between the blocks.
    const QRect last = rectIn(blocks.last(), window);
    // Sampled 12 pixels under the last block, so the panel needs that much free space below the
    // column. rgb() leaves alpha out of the comparison.
    EXPECT_EQ(image.pixelColor(last.center().x(), last.bottom() + 12).rgb(), myColorTheme().background.toQColor().rgb());
    // Searches the whole window and not just the blocks passed in, so a visible card of another
    // page would be sampled too, even where a panel covers it. Callers therefore close one page
    // before they check the next.
    for (const SpCard* card : window->findChildren<SpCard*>()) {
        if (!card->isVisible())
            continue;
        const QRect rect = rectIn(card, window);
        EXPECT_EQ(image.pixelColor(rect.center().x(), rect.top() + 3).rgb(),
            (dark ? QColor(0xFF1C1C1E) : QColor(Qt::white)).rgb())
            << card->objectName().toStdString();
    }
}

} // namespace

TEST_F(SettingsPagesTest, PagesInBothModes)
{
    for (const bool dark : { false, true }) {
        // Comes before reopen, so the new window is built in this mode. It lasts until the end of
        // the pass and is destroyed before the next pass makes its own.
        const auto switcher = std::make_unique<WThemeModeSwitcher>(
            dark ? WThemeMode::dark : WThemeMode::light, std::make_shared<accounttest::NoThemeStore>());
        reopen();
        // Has to follow reopen, which replaced the settings store; data put into the former store
        // is gone with it. The sign-in below is repeated in each pass for the same reason.
        settings->setSettings(SettingsModel::fromJson({ { "uid", 2 }, { "data", { { "tag_enabled", true } } } }));

        // Preferences.
        signIn({ { "id", 2 }, { "login_id", "zub.12345678901234567" }, { "email", "a@b.co" }, { "channel", "email" } });
        auto* preferences = open<AppPreferencePage>();
        const QString prefsName = QStringLiteral("after_settings_preferences_%1").arg(dark ? "dark" : "light");
        QImage image = testsupport::writeSnapshot(window.get(), prefsName);
        ASSERT_FALSE(image.isNull());
        {
            SCOPED_TRACE(prefsName.toStdString());
            // Relies on the preference page being the top route. The margins are measured against
            // the dialog's content, which is the panel itself.
            auto* panel = qobject_cast<MacSubPageDialog*>(navigator->currentRoute()->view());
            ASSERT_NE(panel, nullptr);
            const QRect panelRect = rectIn(panel->content(), window.get());
            // The column starts 20 units inside the panel.
            const QRect note = rectIn(preferences->noteCard(), window.get());
            EXPECT_EQ(note.left() - panelRect.left(), int(std::lround(WScreenUtil::instance().w(20))));
            // Both right edges are inclusive, so their difference is the right margin without a
            // correction: a panel over 0 to 99 and a card over 18 to 81 give 18 on either side.
            // The tolerance of one pixel takes up rounding.
            EXPECT_NEAR(panelRect.right() - note.right(), note.left() - panelRect.left(), 1);
            QList<QWidget*> blocks;
            for (SettingsSection* section : preferences->sections())
                blocks.append(section);
            expectSettingsColumn(image, window.get(), blocks, dark);
            // Section titles in the settings-section style, upper case, above their cards.
            const WText* title = preferences->sections().first()->titleText();
            EXPECT_EQ(title->effectiveColor(), myTextTheme().settingsSectionTitle().color->toQColor());
            EXPECT_LT(rectIn(title, window.get()).bottom(), note.top());
            // The backup toggle row: off, in the card colour, its description shown whole.
            EXPECT_FALSE(preferences->backupRow()->toggle()->value());
            // The drawn lines, joined with spaces, give back the full description only if wrapping
            // lost no words. The ellipsis character is removed first, so the result turns on the
            // words alone.
            EXPECT_EQ(preferences->backupRow()->descriptionText()->drawnLines().join(" ").remove(QChar(0x2026)),
                wTr(Msg::sheetRecordSettingsBackupDesc));
            // Everything fits in the panel without scrolling.
            EXPECT_LE(rectIn(preferences->backupRow(), window.get()).bottom(), panelRect.bottom());
        }
        // With a bound number the phone-call block comes fourth, its rows in one card.
        phone->setPhoneCall(PhoneCallModel::fromJson({ { "id", 1 }, { "uid", 2 }, { "phone", "+14155550100" } }));
        drain();
        const QString phoneName = QStringLiteral("after_settings_preferences_phone_%1").arg(dark ? "dark" : "light");
        image = testsupport::writeSnapshot(window.get(), phoneName);
        {
            SCOPED_TRACE(phoneName.toStdString());
            ASSERT_EQ(preferences->sections().size(), 4);
            QList<QWidget*> blocks;
            for (SettingsSection* section : preferences->sections())
                blocks.append(section);
            expectSettingsColumn(image, window.get(), blocks, dark);
            const QRect announcement = rectIn(preferences->announcementRow(), window.get());
            const QRect unbind = rectIn(preferences->unbindRow(), window.get());
            // One card: only the divider line between the two rows.
            EXPECT_LE(unbind.top() - announcement.bottom() - 1, 1);
            EXPECT_EQ(unbind.left(), rectIn(preferences->noteCard(), window.get()).left());
            // Samples the very centre of the row, which works as long as no text or icon reaches
            // it.
            EXPECT_EQ(image.pixelColor(unbind.center().x(), unbind.center().y()).rgb(),
                (dark ? QColor(0xFF1C1C1E) : QColor(Qt::white)).rgb());
            EXPECT_EQ(preferences->announcementRow()->descriptionText()->effectiveColor(),
                myColorTheme().text.withOpacity(0.4).toQColor());
        }
        // Closes the preferences before the account page opens; otherwise their cards could still
        // count as visible and be sampled through the panel on top of them.
        WNavigatorUtils::safePop(preferences);
        drain();

        // Account page: a guest, then an e-mail user.
        for (const bool guest : { true, false }) {
            if (guest)
                signIn({ { "id", 1 }, { "login_id", "zub.dev-code7" }, { "channel", "skip" } });
            else
                signIn(
                    { { "id", 2 }, { "login_id", "zub.12345678901234567" }, { "email", "a@b.co" }, { "channel", "email" } });
            auto* account = open<MyAccountPage>();
            const QString name = QStringLiteral("after_settings_account_%1_%2")
                                     .arg(guest ? "guest" : "email", dark ? "dark" : "light");
            image = testsupport::writeSnapshot(window.get(), name);
            ASSERT_FALSE(image.isNull());
            SCOPED_TRACE(name.toStdString());
            expectSettingsColumn(image, window.get(), account->body()->blocks(), dark);
            EXPECT_EQ(account->bindCard() != nullptr, guest);
            // The destructive title in red; the hint 6 units under the card, inset 16, muted.
            const QRect actions = rectIn(account->actionCard(), window.get());
            const QRect hint = rectIn(account->deleteHint(), window.get());
            EXPECT_EQ(hint.left() - actions.left(), int(std::lround(WScreenUtil::instance().w(16))));
            EXPECT_EQ(hint.top() - actions.bottom() - 1, int(std::lround(WScreenUtil::instance().h(6))));
            EXPECT_EQ(account->deleteHint()->effectiveColor(), myColorTheme().text.withOpacity(0.4).toQColor());
            // Trailing values end 16 in from the card's right edge.
            auto* idValue = account->infoCard()->rows().at(0)->findChild<WText*>(QStringLiteral("SpCardItemTrailing"));
            ASSERT_NE(idValue, nullptr);
            // "zub.dev-code7" ends in the nine characters "dev-code7", so the guest's id loses its
            // prefix by the same cut that shortens the long one.
            EXPECT_EQ(idValue->text(), guest ? "dev-code7" : "901234567");
            // An upper bound in plain pixels, not scaled units: the value may end further in than
            // 16, but not closer to the edge.
            EXPECT_LE(rectIn(idValue, window.get()).right(), rectIn(account->infoCard(), window.get()).right() - 16);
            WNavigatorUtils::safePop(account);
            drain();
        }
    }
}

TEST_F(SettingsPagesTest, PhoneCallBlockFollowsTheBoundNumberAndShowsFailures)
{
    signIn({ { "id", 7 }, { "login_id", "zub.abc" }, { "channel", "email" } });
    auto* page = open<AppPreferencePage>();
    EXPECT_EQ(page->sections().size(), 3);
    EXPECT_EQ(page->announcementRow(), nullptr);

    // A number bound elsewhere shows the block from the store's next change on.
    const Json bound = server.addRecord("zub_call_verification", { { "uid", 7 }, { "phone", "+14155550100" }, { "flag", 1 } });
    phone->setPhoneCall(PhoneCallModel::fromJson(bound));
    drain();
    ASSERT_EQ(page->sections().size(), 4);
    EXPECT_EQ(page->sections().at(3)->titleText()->text(), wTr(Msg::pageSettingsPhoneCall).toUpper());
    ASSERT_NE(page->announcementRow(), nullptr);
    EXPECT_TRUE(page->announcementRow()->toggle()->value());
    EXPECT_EQ(page->unbindRow()->chevron(), nullptr);

    // A refused toggle: the toast, the switch as the store has it.
    server.script(QStringLiteral("PUT"), QStringLiteral("/rest/zub_call_verification"), testserver::Scripted::http(500));
    page->announcementRow()->tap();
    ASSERT_TRUE(settle([&] { return overlay() && overlay()->kind == WOverlayRequest::Kind::toast; }));
    // Store and switch are checked separately: a refused change must leave the store as it was and
    // must not leave the view showing the state that was tapped.
    EXPECT_TRUE(phone->isAnnouncementOn());
    EXPECT_TRUE(page->announcementRow()->toggle()->value());
    // Dismissed so that the wait for a toast after the refused unbinding can't be satisfied by
    // this one.
    WLoadingUtils::dismiss();
    server.clearScripts();

    // Accepted: the store's change redraws the switch off.
    page->announcementRow()->tap();
    // The store changes once the server has answered; the drain then lets the page redraw before
    // its switch is read.
    ASSERT_TRUE(settle([&] { return !phone->isAnnouncementOn(); }));
    drain();
    EXPECT_FALSE(page->announcementRow()->toggle()->value());

    // Unbinding asks first; a refusal is a toast and keeps the block.
    const auto confirmUnbind = [&] {
        page->unbindRow()->tap();
        WMacAlertView* alert = nullptr;
        ASSERT_TRUE(settle([&] {
            alert = qobject_cast<WMacAlertView*>(navigator->currentRoute()->view());
            return alert != nullptr;
        }));
        alert->buttons().last()->click();
        drain();
    };
    server.script(QStringLiteral("DELETE"), QStringLiteral("/rest/zub_call_verification"), testserver::Scripted::http(500));
    confirmUnbind();
    ASSERT_TRUE(settle([&] { return overlay() && overlay()->kind == WOverlayRequest::Kind::toast; }));
    EXPECT_EQ(page->sections().size(), 4);
    WLoadingUtils::dismiss();
    server.clearScripts();

    confirmUnbind();
    // Waits for the store to drop the number, then for the page to follow. The block's accessors
    // return null again, as they did before a number was bound.
    ASSERT_TRUE(settle([&] { return !phone->phoneCall(); }));
    drain();
    EXPECT_EQ(page->sections().size(), 3);
    EXPECT_EQ(page->unbindRow(), nullptr);
}
