#include "settings_fixture.h"
#include "support/uncaught_errors.h"

#include "account/settings/deny_app_list.h"
#include "account/settings/sp_card.h"
#include "account/settings/toolbox_page.h"
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_locale_utils.h"
#include "shell/layout/page_layout.h"
#include "support/snapshot.h"
#include "ui_kit/app/w_app_style.h"
#include "ui_kit/tiles/w_app_list.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <cmath>

namespace toolboxtest {

using accounttest::SettingsWindowTest;

// Qt's mapTo needs window to be an ancestor of view. Rectangles from here share one origin, so
// they can be subtracted from each other.
QRect rectIn(const QWidget* view, const QWidget* window)
{
    return QRect(view->mapTo(window, QPoint()), view->size());
}

// Converts design units to whole pixels, by the height scale unless vertical is false. Rounding to
// nearest has to match the layout's own, as the snapshot test compares these values exactly.
int px(double units, bool vertical = true)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    return int(std::lround(vertical ? screen.h(units) : screen.w(units)));
}

// Opens every address but the empty one, and remembers what it opened.
class PickyLauncher : public WUrlLauncher {
public:
    QStringList opened;
    bool canLaunch(const QUrl& url) override { return !url.isEmpty(); }
    QCoro::Task<bool> launch(QUrl url, WLaunchMode) override
    {
        if (url.isEmpty())
            co_return false;
        opened.append(url.toString());
        co_return true;
    }
};

class ToolboxPageTest : public SettingsWindowTest {
protected:
    // The fixture is set up first, then the launcher and the error sink are installed, so that a
    // tap in the test body reaches picky and a failed one lands in reported.
    void SetUp() override
    {
        SettingsWindowTest::SetUp();
        picky = std::make_shared<PickyLauncher>();
        WPlatformServices::setUrlLauncher(picky);
        testsupport::onUncaughtErrors(
            [this](std::exception_ptr error, const QString&) { reported.append(describeError(error)); });
    }

    // Four apps, the last without an address.
    Json fourApps()
    {
        // The fourth entry has no address key at all, and it is one more than the three apps the
        // settings page shows, so the same list serves both the failing tap and the "every app"
        // check.
        Json list = apps(3);
        list.push_back({ { "title", "Helper 4" }, { "description", "Not linked yet" } });
        return list;
    }

    // Gives null when the current route is not a sub-page panel or the panel holds another page,
    // so a test can assert on it. A current route must exist.
    ToolboxPage* topToolbox() const
    {
        auto* panel = qobject_cast<MacSubPageDialog*>(navigator->currentRoute()->view());
        return panel ? qobject_cast<ToolboxPage*>(panel->page()) : nullptr;
    }

    // "See all" beside the settings page's apps heading, clicked.
    ToolboxPage* openToolbox()
    {
        tap(dialog->settingsPage()->seeAll());
        drain();
        return topToolbox();
    }

    // A tap ends in an opened address or a reported error, so the wait is on the sum of both. With
    // four opened and none reported, before is 4 and a failing launch brings the sum to 5. Waiting
    // on opened alone would not notice the failure.
    void click(QWidget* view)
    {
        const int before = int(picky->opened.size() + reported.size());
        tap(view);
        settle([&] { return picky->opened.size() + reported.size() > before; });
        drain();
    }

    std::shared_ptr<PickyLauncher> picky;
    QStringList reported;
};

TEST_F(ToolboxPageTest, ShortAddressesDropTheSchemeAndTrailingSlashes)
{
    const std::vector<std::pair<QString, QString>> cases {
        { "https://chat.example.org/invite/ostrel", "chat.example.org/invite/ostrel" },
        { "http://127.0.0.1:8080", "127.0.0.1:8080" },
        { "https://www.example.com/", "www.example.com" },
        { "example.com//", "example.com" },
        { "", "" },
    };
    for (const auto& [url, shown] : cases)
        EXPECT_EQ(ToolboxPage::shortAddress(url), shown) << url.toStdString();
}

TEST_F(ToolboxPageTest, SeeAllShowsTheLinksAndEveryAppEachOpeningItsAddress)
{
    useDeployment(fourApps());
    openWindow();
    ToolboxPage* page = openToolbox();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->frame()->titleText()->text(), wTr(Msg::toolboxTitle));

    // The web host and the community invitation in short form, no arrows.
    const QString host = server.baseUrl().mid(QStringLiteral("http://").size());
    EXPECT_EQ(page->websiteText()->text(), host);
    EXPECT_EQ(page->discordText()->text(), QStringLiteral("chat.example.org/invite/ostrel"));
    ASSERT_EQ(page->linkCard()->rows().size(), 2);
    EXPECT_EQ(page->linkCard()->findChildren<QWidget*>(QStringLiteral("SpCardArrow")).size(), 0);
    QStringList titles;
    for (const WText* title : page->linkCard()->findChildren<WText*>(QStringLiteral("ToolboxLinkTitle")))
        titles.append(title->text());
    EXPECT_EQ(titles, (QStringList { wTr(Msg::settingsWebsite), wTr(Msg::commonDiscord) }));

    // Every app, not only the settings page's first three; "Get" in English.
    EXPECT_EQ(page->appsHeading()->text(), QStringLiteral("AI Apps"));
    ASSERT_EQ(page->appList()->rows().size(), 4);
    // The settings page behind the panel still shows three entries of the same four-app list.
    EXPECT_EQ(dialog->settingsPage()->appList()->entryCount(), 3);
    for (QWidget* button : page->appList()->buttons())
        EXPECT_EQ(button->findChild<WText*>(QStringLiteral("DenyAppButtonLabel"))->text(), wTr(Msg::commonGet));
    // Pins the translated text, since the loop above would also pass if wTr gave the same wrong
    // word on both sides.
    EXPECT_EQ(wTr(Msg::commonGet), QStringLiteral("Get"));

    // Taps a link row, an app row and an app button, because a row and its button must both open
    // the app's address. Indexes start at zero: row 1 opens app 2, button 2 opens app 3.
    click(page->linkCard()->rows().at(0));
    click(page->linkCard()->rows().at(1));
    click(page->appList()->rows().at(1));
    click(page->appList()->buttons().at(2));
    EXPECT_EQ(picky->opened,
        (QStringList { ConfigProviderExtension::inForce().websiteUrl(), QString::fromLatin1(kDiscord),
            QStringLiteral("https://apps.example.org/2"), QStringLiteral("https://apps.example.org/3") }));
    EXPECT_TRUE(reported.isEmpty());

    // An app without an address fails to the error report only.
    click(page->appList()->buttons().at(3));
    // The failed launch adds one report, shows no overlay, leaves the same page on top and keeps
    // the opened list at four.
    EXPECT_EQ(reported, QStringList { wTr(Msg::messageCannotLaunchUrl) });
    EXPECT_FALSE(overlay().has_value());
    EXPECT_EQ(topToolbox(), page);
    EXPECT_EQ(picky->opened.size(), 4);
}

TEST_F(ToolboxPageTest, TheAppButtonsSayGetOnlyInEnglish)
{
    WLocaleUtils& locales = WLocaleUtils::instance();
    openWindow();
    for (const auto& [tag, english] : std::vector<std::pair<QString, bool>> {
             { "de-DE", false }, { "ja-JP", false }, { "en-US", true }, { "zh-Hant", false } }) {
        SCOPED_TRACE(tag.toStdString());
        // The sources are replaced before init reads them. The stored language has to win over the
        // device's en-US, and the empty store function keeps the test from saving a choice.
        locales.setSources({ .readStoredLanguage = [tag] { return std::optional<QString>(tag); },
            .storeLanguage = [](const QString&) {},
            .deviceLocale = [] { return WLocale(QStringLiteral("en"), QStringLiteral("US")); } });
        testsupport::await(locales.init(WLocaleUtils::interfaceLocales()));
        // Without this a tag that init did not accept would show up below as a wrong label.
        ASSERT_EQ(locales.language().toLanguageTag(), tag);
        ToolboxPage* page = openToolbox();
        ASSERT_NE(page, nullptr);
        const QString expected = wTr(english ? Msg::commonGet : Msg::commonDownload);
        // Holds both ways: for en-US the expected text must be "Get", and for the other three tags
        // the download text must differ from it.
        EXPECT_EQ(english, expected == QStringLiteral("Get"));
        for (QWidget* button : page->appList()->buttons())
            EXPECT_EQ(button->findChild<WText*>(QStringLiteral("DenyAppButtonLabel"))->text(), expected);
        // Closes the panel so that the next language starts from the settings page, where "See
        // all" can be tapped again.
        page->frame()->runBackAction();
        drain();
    }
    // Both objects are shared by the whole process. Left as they are, the last tag, zh-Hant, would
    // carry over into later tests.
    locales.resetForTesting();
    testsupport::await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
}

class ToolboxSnapshotTest : public ToolboxPageTest {
protected:
    void SetUp() override
    {
        ToolboxPageTest::SetUp();
        useAppStyle();
    }
};

TEST_F(ToolboxSnapshotTest, TheToolboxInTheSubPageWindow)
{
    useDeployment(fourApps());
    for (const bool dark : { false, true }) {
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(mode.toStdString());
        // The page is looked up again after the reopen, so the measurements belong to the window
        // of this mode.
        reopen(dark);
        ToolboxPage* page = openToolbox();
        ASSERT_NE(page, nullptr);
        // The image is of the whole window, so rectangles from rectIn index its pixels directly;
        // this counts on one image pixel per logical pixel.
        const QImage image = testsupport::writeSnapshot(window.get(), QStringLiteral("after_toolbox_page_") + mode);
        ASSERT_FALSE(image.isNull());

        auto* panel = qobject_cast<MacSubPageDialog*>(navigator->currentRoute()->view());
        ASSERT_NE(panel, nullptr);
        const QRect content = rectIn(panel->content(), window.get());
        // Heights are measured from the scroll area's viewport, sides from the panel's content.
        const QRect viewport = rectIn(page->scrollArea()->viewport(), window.get());
        // The card 16 in from the sides and 8 below the top; the apps 16 below it.
        const QRect card = rectIn(page->linkCard(), window.get());
        EXPECT_EQ(card.left() - content.left(), px(16, false));
        EXPECT_EQ(card.top() - viewport.top(), px(8));
        const QRect heading = rectIn(page->appsHeading(), window.get());
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a bottom of 99
        // and a top of 116 leave a gap of 16. The other gaps subtract it for the same reason.
        EXPECT_EQ(heading.top() - card.bottom() - 1, px(16));
        EXPECT_EQ(
            image.pixelColor(card.center().x(), card.top() + 3).rgb(), SpCard::resolveLook().card.toQColor().rgb());
        // The short address 8 units after its row's title, underlined at 60 %.
        const QRect websiteTitle = rectIn(
            page->linkCard()->rows().at(0)->findChild<WText*>(QStringLiteral("ToolboxLinkTitle")), window.get());
        const QRect website = rectIn(page->websiteText(), window.get());
        EXPECT_EQ(website.left() - websiteTitle.right() - 1, px(8, false));
        // The colour is taken from the theme in force, so the same check serves light and dark.
        EXPECT_EQ(page->websiteText()->effectiveColor(), myColorTheme().text.withOpacity(0.6).toQColor());
        EXPECT_EQ(page->websiteText()->effectiveStyle().decoration, WTextDecoration::underline);
        EXPECT_TRUE(page->discordText()->effectiveFont().underline());
        // The heading in the large highlighted title style, 12 above the list.
        EXPECT_EQ(page->appsHeading()->effectiveFont().pointSizeF(),
            page->appsHeading()->effectiveStyle().merge(myTextTheme().titleLargeHighlight()).toFont().pointSizeF());
        const QRect firstRow = rectIn(page->appList()->rows().at(0), window.get());
        const QRect secondRow = rectIn(page->appList()->rows().at(1), window.get());
        EXPECT_EQ(firstRow.top() - heading.bottom() - 1, px(12));
        EXPECT_EQ(secondRow.top() - firstRow.bottom() - 1, px(12));
        EXPECT_EQ(firstRow.left(), card.left());
        EXPECT_EQ(firstRow.width(), card.width());
        // A row: the card colour, a 56-unit icon 14 in, a button 22 high at the right, 14 in.
        EXPECT_EQ(image.pixelColor(firstRow.center().x(), firstRow.top() + 4).rgb(),
            SpCard::resolveLook().card.toQColor().rgb());
        const QRect icon
            = rectIn(page->appList()->rows().at(0)->findChild<QWidget*>(QStringLiteral("DenyAppIcon")), window.get());
        EXPECT_EQ(icon.width(), px(56, false));
        EXPECT_EQ(icon.left() - firstRow.left(), px(14, false));
        // The inset from the top is scaled by the width as well, like the one from the left.
        EXPECT_EQ(icon.top() - firstRow.top(), px(14, false));
        // Its corners curved: the row's colour in the corner, the picture's own inside.
        EXPECT_EQ(image.pixelColor(icon.left() + 1, icon.top() + 1).rgb(), SpCard::resolveLook().card.toQColor().rgb());
        // The picture's colour is the same in both modes, unlike the theme colours around it.
        EXPECT_EQ(image.pixelColor(icon.center()).rgb(), QColor(0xFF5B8DEF).rgb());
        const QRect button = rectIn(page->appList()->buttons().at(0), window.get());
        EXPECT_EQ(button.height(), px(22));
        EXPECT_EQ(firstRow.right() - button.right(), px(14, false));
        // Integer centres of rectangles with odd and even heights can differ by one pixel.
        EXPECT_NEAR(button.center().y(), icon.center().y(), 1);
        EXPECT_EQ(image.pixelColor(button.left() + button.width() / 2, button.top() + 2).rgb(),
            myColorTheme().text.toQColor().rgb());
        // The missing description of an entry shows empty, its title still there.
        EXPECT_EQ(page->appList()->rows().at(3)->findChild<WText*>(QStringLiteral("DenyAppTitle"))->text(),
            QStringLiteral("Helper 4"));
    }
}

} // namespace toolboxtest
