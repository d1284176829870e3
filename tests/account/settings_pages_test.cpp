#include "account_fixture.h"

#include "account/settings/app_preference_page.h"
#include "account/settings/my_account_page.h"
#include "account/settings/settings_page_body.h"
#include "account/settings/settings_section.h"
#include "account/settings/sp_card.h"
#include "data/catalog/app_message_keys.h"
#include "data/models/settings_model.h"
#include "kit/kit_message_keys.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "recording/views/w_settings_item.h"
#include "shell/startup/settings_provider.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/widgets/w_text.h"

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
    void SetUp() override
    {
        AccountTest::SetUp();
        openRoot();
        settings = new SettingsProvider;
        WKeys::instance().mount(settings);
    }
    void TearDown() override
    {
        WLoadingUtils::dismiss();
        AccountTest::TearDown();
        delete settings;
        settings = nullptr;
    }

    void signIn(Json user)
    {
        users->setUser(WUser::fromJson(user));
        drain();
    }
    template <typename Page> Page* open()
    {
        auto* page = new Page;
        spawn(WNavigatorUtils::push(window.get(), page), "test.settingsPage");
        drain();
        return page;
    }

    SettingsProvider* settings = nullptr;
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
    const std::vector<Case> cases {
        { "no settings", std::nullopt, "Off" },
        { "switch unset", Json { { "uid", 7 }, { "data", { { "tags", Json::array() } } } }, "Off" },
        { "switch on", Json { { "uid", 7 }, { "data", { { "tag_enabled", true } } } }, "On" },
        { "switch off", Json { { "uid", 7 }, { "data", { { "tag_enabled", false } } } }, "Off" },
    };
    for (const Case& c : cases) {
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
    EXPECT_EQ(page->backupRow()->height(), int(std::round(WScreenUtil::instance().h(76))));
    page->backupRow()->tap();
    ASSERT_TRUE(settle([&] { return WStorageUtils::getBool(QStringLiteral("backup")) == true; }));
    ASSERT_TRUE(settle([&] { return page->backupRow()->data().value == true; }));
    EXPECT_TRUE(page->backupRow()->toggle()->value());
    page->backupRow()->tap();
    ASSERT_TRUE(settle([&] { return WStorageUtils::getBool(QStringLiteral("backup")) == false; }));
}

TEST_F(SettingsPagesTest, AccountRowsFollowTheUser)
{
    struct Case {
        const char* name;
        Json user;
        bool bindCard;
        QString id;
        std::optional<QString> email;
        const char* channel;
    };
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
    page->rebuild();
    EXPECT_EQ(rowTexts(page->infoCard()).at(3).trailing, wTr(Msg::settingsSubscribeForUpdatesSubscribed));

    // The destructive row in red; the hint under the card.
    auto* deleteTitle = page->actionCard()->rows().at(1)->findChild<WText*>(QStringLiteral("SpCardItemTitle"));
    ASSERT_NE(deleteTitle, nullptr);
    EXPECT_EQ(deleteTitle->effectiveColor(), SpCard::kDestructive.toQColor());
    EXPECT_EQ(page->deleteHint()->text(), wTr(Msg::pageSettingsDeleteAccountHint));

    for (const auto& [row, copied] :
        std::vector<std::pair<int, QString>> { { 0, QStringLiteral("901234567") }, { 1, QStringLiteral("a@b.co") } }) {
        QGuiApplication::clipboard()->clear();
        QWidget* view = page->infoCard()->rows().at(row);
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() - 4, view->height() / 2));
        ASSERT_TRUE(settle([&] { return QGuiApplication::clipboard()->text() == copied; })) << row;
        EXPECT_EQ(overlayText(), wTr(Msg::commonContentCopiedToClipboard));
    }
}
