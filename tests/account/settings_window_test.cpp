/*
 * Drives the settings window through its fixture and checks the profile refresh, section
 * highlighting, animated jumps, page layout, links, and the language and theme choices. Tests open
 * the window, act on it with taps or scroll bar values, then let pending work finish with drain()
 * or settle() before they look at the result. Animations follow the kit's clock, which the tests
 * advance by hand. Two helpers stand at the edges: one collects URLs handed to the desktop, the
 * other stores the arguments of an options page so that a test can make the choice itself.
 * Services, locale, clipboard and URL handlers are shared by the process, so their setup order
 * matters.
 */
#include "settings_fixture.h"
#include "support/uncaught_errors.h"

#include "account/account_services_impl.h"
#include "account/settings/settings_section.h"
#include "account/settings/sp_card.h"
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_locale_utils.h"
#include "ui_kit/tiles/w_app_list.h"
#include "ui_kit/widgets/w_text.h"

#include <QClipboard>
#include <QLabel>
#include <QPointer>

#include <cmath>

namespace {

using accounttest::SettingsWindowTest;
using testserver::Scripted;

// Remembers the addresses QDesktopServices hands it.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in the order of arrival, which the links test compares with the order of its taps.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by the name given to setUrlHandler, so it has to remain a slot
    // taking a single QUrl.
    void open(const QUrl& url) { urls.append(url); }
};

// The account services with the options page replaced by a recorder of what it was asked to show.
class OptionsPageRecorder : public AccountServicesImpl {
public:
    // One call's arguments, kept after the call has returned. A test plays the user by calling
    // onChanged with an id of its choice, including ids that no option carries.
    struct Shown {
        QList<WOptionItem> options;
        std::function<void(const QString&)> onChanged;
        QString selectedId;
        QString title;
        bool safeArea = false;
    };
    // A reference taken with front() holds only while no further page is recorded, since growth of
    // the vector may move its elements.
    std::vector<Shown> shown;

    // Ends at once without choosing anything, so the caller's await completes before any choice is
    // made. The choice comes later, when the test calls the stored onChanged.
    QCoro::Task<void> showOptionsPage(QWidget*, QList<WOptionItem> options,
        std::function<void(const QString&)> onChanged, QString selectedId, QString title, bool safeArea) override
    {
        shown.push_back({ std::move(options), std::move(onChanged), selectedId, title, safeArea });
        co_return;
    }
};

bool isBold(const WText* text)
{
    // A style without a weight counts as 400, the regular weight, and so is not bold; 600 is not
    // bold either, 700 is.
    return text->effectiveStyle().fontWeight.value_or(400) >= 700;
}

// Holding the server's answer makes the short-lived refresh token observable: it exists between
// the request and the reply and is gone afterwards. The counts are read after a further drain(),
// so a late second refresh would be noticed too.
TEST_F(SettingsWindowTest, OpeningRefreshesTheProfileOnceKeepingItsTokenAndStartsOnTheAccountSection)
{
    Scripted held = Scripted::hold();
    // Only one request is held. The second opening further down also refreshes, and nothing
    // releases a reply for it there.
    held.remaining = 1;
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/user"), held);
    openWindow();
    ASSERT_TRUE(settle([&] { return server.heldCount() == 1; }));
    // The window's refresh holds its token while it runs; the page inside runs none of its own.
    EXPECT_NE(dialog->profileToken(), nullptr);
    // A token here would mean that the page had started a refresh of its own beside the window's,
    // giving two requests for one opening.
    EXPECT_EQ(dialog->settingsPage()->profileToken(), nullptr);
    EXPECT_EQ(server.last(QStringLiteral("/rest/user"), QStringLiteral("POST")).json["login_id"], kUser);
    server.releaseHeld();
    ASSERT_TRUE(settle([&] { return dialog->profileToken() == nullptr; }));
    drain();
    EXPECT_EQ(profileRefreshes(), 1);

    EXPECT_EQ(dialog->activeSection(), QStringLiteral("account"));
    for (const auto& [id, title] : { std::pair { "account", Msg::pageSettingsMyAccount },
             std::pair { "support", Msg::settingsSupport }, std::pair { "apps", Msg::settingsRecommendedAiApps } }) {
        SettingsNavEntry* entry = dialog->entry(QString::fromLatin1(id));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->titleText()->text(), wTr(title));
        // The id is a plain character pointer inside the pair, so it is wrapped in std::string to
        // compare the text and not the address.
        EXPECT_EQ(entry->isActive(), std::string(id) == "account") << id;
        EXPECT_EQ(isBold(entry->titleText()), std::string(id) == "account") << id;
    }
    EXPECT_EQ(dialog->closeButton()->toolTip(), wTr(Msg::commonExit));

    // The cross closes the window; each opening refreshes once more, starting on "account" again.
    dialog->scrollToSection(QStringLiteral("support"));
    // 300 ms is more than the 220 ms a jump takes, so the scroll has ended and the highlight has
    // moved before it is checked.
    WUiClock::instance().advance(300);
    EXPECT_EQ(dialog->activeSection(), QStringLiteral("support"));
    tap(dialog->closeButton());
    drain();
    EXPECT_EQ(currentDialog(), nullptr);
    spawn(Services::get<AccountServices>().showMacSettingsDialog(window.get()), "test.settings");
    drain();
    // The earlier pointer belonged to the window just closed, so it is fetched again before any
    // use.
    dialog = currentDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->activeSection(), QStringLiteral("account"));
    // Waiting for the token alone could succeed before the refresh had begun, so the request count
    // has to reach 2 as well.
    ASSERT_TRUE(settle([&] { return dialog->profileToken() == nullptr && profileRefreshes() == 2; }));
    drain();
    EXPECT_EQ(profileRefreshes(), 2);

    // A click beside the window closes it too.
    QTest::mouseClick(navigator->currentRoute()->layer(), Qt::LeftButton, {}, QPoint(6, 6));
    drain();
    EXPECT_EQ(currentDialog(), nullptr);
}

// The highlight depends on a strict comparison: a section counts once its top is above kTrackLine,
// not when it is level with it. The test places the support block on the line and then one pixel
// higher to pin down that boundary.
TEST_F(SettingsWindowTest, ScrollingHighlightsTheLastSectionWhoseTopPassedTheLine)
{
    // A window low enough for the support block to scroll past the line.
    openWindow(QSize(1280, 560));
    frames();
    QWidget* support = dialog->sectionKeys().value(QStringLiteral("support"))->section;
    ASSERT_NE(support, nullptr);
    EXPECT_EQ(support, dialog->settingsPage()->supportSection());
    EXPECT_EQ(support->objectName(), QStringLiteral("sp_support"));
    // Measured before any scrolling, so a bar value of v puts the block's top at start - v. With a
    // start of 300 and a line at 100, the value 200 puts it on the line and 201 just past it.
    const int start = topInWindow(support);
    ASSERT_GE(start, MacSettingsDialog::kTrackLine);
    // The bar silently clamps values beyond its maximum, so the page must be able to scroll that
    // one extra pixel or the check below would test nothing.
    ASSERT_GE(bar()->maximum(), start - MacSettingsDialog::kTrackLine + 1);

    // Exactly on the line is not past it.
    bar()->setValue(start - MacSettingsDialog::kTrackLine);
    drain();
    EXPECT_EQ(topInWindow(support), MacSettingsDialog::kTrackLine);
    EXPECT_EQ(dialog->activeSection(), QStringLiteral("account"));
    bar()->setValue(start - MacSettingsDialog::kTrackLine + 1);
    drain();
    EXPECT_EQ(dialog->activeSection(), QStringLiteral("support"));
    EXPECT_TRUE(dialog->entry(QStringLiteral("support"))->isActive());
    EXPECT_TRUE(isBold(dialog->entry(QStringLiteral("support"))->titleText()));
    EXPECT_FALSE(dialog->entry(QStringLiteral("account"))->isActive());

    // Back at the top only the account block's top lies above the line.
    bar()->setValue(0);
    drain();
    EXPECT_EQ(dialog->activeSection(), QStringLiteral("account"));
}

// The last section cannot reach the top, so its position alone would not select it. The jump
// therefore has to set the highlight itself when it ends, and the test checks that this happens
// neither early nor by way of the scroll position.
TEST_F(SettingsWindowTest, ClickingAnEntryAnimatesTheJumpThenHighlightsItEvenWhereThePageCannotScrollSoFar)
{
    openWindow();
    frames();
    QWidget* apps = dialog->sectionKeys().value(QStringLiteral("apps"))->section;
    ASSERT_EQ(apps, dialog->settingsPage()->appsBlock());
    // Taken relative to the scrolled content, so the value is the same wherever the bar stands and
    // can be compared with the bar's maximum.
    const int appsTop = apps->mapTo(dialog->scrollArea()->widget(), QPoint()).y();
    // The page ends before the apps block could reach the top.
    ASSERT_LT(bar()->maximum(), appsTop);
    const int target = bar()->maximum();

    tap(dialog->entry(QStringLiteral("apps")));
    EXPECT_TRUE(dialog->isScrolling());
    EXPECT_EQ(bar()->value(), 0);
    // Ease-out cubic over 220 ms on the kit's clock.
    WUiClock::instance().advance(112);
    const double t = 112.0 / 220.0;
    // At 112 ms t is about 0.509, so 1 - (1 - t)^3 gives about 0.88 of the way. One pixel of
    // tolerance covers rounding to the bar's whole numbers.
    EXPECT_NEAR(bar()->value(), target * (1 - std::pow(1 - t, 3)), 1);
    EXPECT_NE(dialog->activeSection(), QStringLiteral("apps"));
    // Brings the clock to 219 ms, one short of the end: the jump must still be running and the
    // highlight not yet moved. The next millisecond completes both.
    WUiClock::instance().advance(107);
    EXPECT_TRUE(dialog->isScrolling());
    EXPECT_NE(dialog->activeSection(), QStringLiteral("apps"));
    WUiClock::instance().advance(1);
    EXPECT_FALSE(dialog->isScrolling());
    EXPECT_EQ(bar()->value(), target);
    // The block's top is still below the upper edge of the visible area, which shows that the
    // highlight did not come from its position.
    EXPECT_GT(apps->mapTo(dialog->scrollArea()->viewport(), QPoint()).y(), 0);
    EXPECT_EQ(dialog->activeSection(), QStringLiteral("apps"));
    EXPECT_TRUE(dialog->entry(QStringLiteral("apps"))->isActive());
    // Scrolled back up where no section's top lies above the line, the highlight stays.
    bar()->setValue(0);
    drain();
    // Precondition for the next check: if the account block's top were above the line, it would
    // rightly take the highlight back.
    ASSERT_GE(
        topInWindow(dialog->sectionKeys().value(QStringLiteral("account"))->section), MacSettingsDialog::kTrackLine);
    EXPECT_EQ(dialog->activeSection(), QStringLiteral("apps"));

    // Back to the account block: its top comes to the top of the visible area, below the margin.
    QWidget* account = dialog->sectionKeys().value(QStringLiteral("account"))->section;
    tap(dialog->entry(QStringLiteral("account")));
    WUiClock::instance().advance(220);
    EXPECT_EQ(account->mapTo(dialog->scrollArea()->viewport(), QPoint()).y(), 0);
    // The margin above the account block is given in design units, and a vertical unit is 0.9
    // pixels at this scale, so the bar rests at the rounded margin and not at 0.
    EXPECT_EQ(bar()->value(), std::lround(MacSettingsDialog::kPageVerticalMargin * 0.9));
    EXPECT_EQ(dialog->activeSection(), QStringLiteral("account"));

    // A section without a key does nothing.
    const int value = bar()->value();
    dialog->scrollToSection(QStringLiteral("billing"));
    EXPECT_FALSE(dialog->isScrolling());
    WUiClock::instance().advance(300);
    EXPECT_EQ(bar()->value(), value);
    EXPECT_EQ(dialog->activeSection(), QStringLiteral("account"));
}

// The space above the footer is computed once, from where the anchor stands in the first frame,
// and is then fixed. Three apps and none are tried to cover a fuller page and a short one.
TEST_F(SettingsWindowTest, TheBottomSpaceIsSetOnceAfterTheFirstFrame)
{
    const double unit = 0.9; // a vertical design unit at the window's scale
    struct Case {
        int apps;
        QSize size;
    };
    for (const Case& c : { Case { 3, QSize(1280, 800) }, Case { 0, QSize(1280, 1000) } }) {
        SCOPED_TRACE(c.apps);
        // From the second pass on the previous window has to go first. The route is popped and
        // drained while its navigator still exists, then the window, the keys and the fixture's
        // objects are released; the pointers are cleared so that they do not dangle while the next
        // window is built.
        if (dialog) {
            navigator->pop();
            drain();
            window.reset();
            WKeys::instance().resetForTests();
            delete users;
            delete config;
            users = nullptr;
            config = nullptr;
        }
        // Set before the window opens, because the page is built from the deployment in force.
        useDeployment(apps(c.apps));
        openWindow(c.size);
        SettingsPage* page = dialog->settingsPage();
        frames();
        ASSERT_TRUE(page->anchorReported());
        const int space = page->bottomSpace()->height();
        // Where the anchor was when it reported: the space has pushed it down since.
        const int anchorY = topInWindow(page->anchor()) - (space - int(std::lround(20 * unit)));
        // The space fills what is left under the anchor less 10 units, but never falls below 20
        // units. In a window 1000 high with the anchor at 700 that is 1000 - 700 - 9 = 291; with
        // the anchor at 990 it would be 18.
        const double expected = std::max(20 * unit, c.size.height() - anchorY - 10 * unit);
        EXPECT_EQ(space, std::lround(expected));
        if (c.apps == 0) {
            // A short page: the footer comes down towards the window's bottom. The heading stays
            // over an empty card.
            EXPECT_GT(space, std::lround(20 * unit));
            EXPECT_EQ(page->appList()->entryCount(), 0);
            EXPECT_TRUE(page->appsHeading()->isVisible());
            EXPECT_TRUE(page->appsCard()->isVisible());
        } else {
            EXPECT_EQ(page->appList()->entryCount(), SettingsPage::kShownApps);
        }
        // Later frames and reports leave it.
        window->resize(c.size.width(), c.size.height() - 100);
        window->update();
        drain();
        // A report of 0 would give a far larger space by the same formula, 700 - 0 - 9 = 691 in
        // the shrunken first window, so an unchanged height shows that the report was ignored.
        page->handleAnchorInit(QPointF(0, 0));
        EXPECT_EQ(page->bottomSpace()->height(), space);
    }
}

TEST_F(SettingsWindowTest, ShowsOnlyTheFirstThreeRecommendedApps)
{
    // One more than the page shows: the limit belongs to the page's list, while the deployment
    // keeps all four.
    useDeployment(apps(4));
    openWindow();
    WAppList* list = dialog->settingsPage()->appList();
    EXPECT_EQ(list->entryCount(), 3);
    EXPECT_EQ(SettingsPage::deploymentApps().size(), 4);
    // An entry of another shape is left out of the deployment's list.
    Json mixed = apps(2);
    // Puts a plain string between the two valid entries and, after them, an object whose title is
    // a number. Two of the four remain, so a bad entry neither stops the parsing nor drops those
    // that follow it.
    mixed.insert(mixed.begin() + 1, Json("not an app"));
    mixed.push_back({ { "title", 5 } });
    EXPECT_EQ(DeploymentSettings::fromJson({ { "recommended_apps", mixed } }).recommendedApps().size(), 2);
}

TEST_F(SettingsWindowTest, TheContactLineFallsBackToTheSupportAddress)
{
    openWindow();
    const QString prefix = wTr(Msg::settingsContactUsAndFeedback) + QStringLiteral(": ");
    EXPECT_EQ(dialog->settingsPage()->contactLine()->text(), prefix + QString::fromLatin1(kSupport));
    // No mail app here: the tap leaves the address on the clipboard.
    tap(dialog->settingsPage()->contactLine());
    // The address is copied only after the launch has been tried, so the clipboard is awaited and
    // not read right after the tap.
    ASSERT_TRUE(settle([] { return QApplication::clipboard()->text() == QString::fromLatin1(kSupport); }));

    navigator->pop();
    drain();
    window.reset();
    WKeys::instance().resetForTests();
    delete users;
    delete config;
    users = nullptr;
    config = nullptr;
    // A configured contact_email takes the place of the fallback address, which needs a new window
    // with its own configuration.
    openWindow(QSize(1280, 800), WThemeMode::light, { { "contact_email", "team@example.org" } });
    EXPECT_EQ(dialog->settingsPage()->contactLine()->text(), prefix + QStringLiteral("team@example.org"));
}

// Each link is tapped first with nothing to open it and then with a handler in place. Failures end
// differently: two links are copied with a notice, while the website's error reaches only the
// uncaught error handler.
TEST_F(SettingsWindowTest, LinksNoApplicationTakesAreCopiedAndARefusedWebsiteShowsNothing)
{
    QList<QString> reported;
    testsupport::onUncaughtErrors(
        [&reported](std::exception_ptr error, const QString&) { reported.append(describeError(error)); });
    openWindow();
    const QList<WText*>& links = dialog->settingsPage()->links();
    ASSERT_EQ(links.size(), 4);
    EXPECT_EQ(links[0]->text(), wTr(Msg::commonTermsOfService));
    EXPECT_EQ(links[1]->text(), wTr(Msg::settingsWebsite));
    EXPECT_EQ(links[2]->text(), QStringLiteral("X"));
    EXPECT_EQ(links[3]->text(), wTr(Msg::commonDiscord));

    // Nothing takes web addresses here: X and the community link end on the clipboard.
    for (const auto& [link, url] : { std::pair { links[2], kX }, std::pair { links[3], kDiscord } }) {
        SCOPED_TRACE(url);
        // Clears the previous link's notice and, with the next line, its clipboard text, so that
        // both checks can only be met by this tap.
        WLoadingUtils::dismiss();
        QApplication::clipboard()->clear();
        tap(link);
        ASSERT_TRUE(settle([&] { return QApplication::clipboard()->text() == QString::fromLatin1(url); }));
        EXPECT_EQ(overlayText(), wTr(Msg::commonLinkCopiedToClipboard));
    }
    EXPECT_TRUE(reported.isEmpty());

    // The refused website goes to the error report only.
    WLoadingUtils::dismiss();
    QApplication::clipboard()->clear();
    // Compared after the failure to show that no dialog or page was opened for the error.
    const int routes = int(navigator->routes().size());
    tap(links[1]);
    ASSERT_TRUE(settle([&] { return !reported.isEmpty(); }));
    EXPECT_EQ(reported, QList<QString> { wTr(Msg::messageCannotLaunchUrl) });
    EXPECT_FALSE(overlay().has_value());
    EXPECT_EQ(navigator->routes().size(), routes);
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());

    // Taken, each link opens its own address.
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    // The stand-in's web host is plain http.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    for (WText* link : links)
        tap(link);
    ASSERT_TRUE(settle([&] { return catcher.urls.size() == 4; }));
    // The order is that of the page's links: terms, website, X, community. Both schemes need the
    // catcher, since the website's address is on the test server.
    EXPECT_EQ(catcher.urls,
        (QList<QUrl> { QUrl(AppConfig::termsUrl()), QUrl(ConfigProviderExtension::inForce().websiteUrl()),
            QUrl(QString::fromLatin1(kX)), QUrl(QString::fromLatin1(kDiscord)) }));
    EXPECT_TRUE(catcher.urls[1].toString().startsWith(server.baseUrl()));
    // Still the one error from the refused website: the four successful launches added none.
    EXPECT_EQ(reported.size(), 1);
}

TEST_F(SettingsWindowTest, LanguageChoicesAreSortedByNameAndChoosingTheCurrentOneSaysSoAgain)
{
    // Deriving from the real services leaves everything but the options page working, so the
    // settings window itself still opens through them.
    auto recorder = std::make_shared<OptionsPageRecorder>();
    Services::set<AccountServices>(recorder);
    QStringList stored;
    WLocaleUtils& locales = WLocaleUtils::instance();
    // Replaces the stored language and the device locale, so the result does not depend on the
    // machine, and collects each write. This has to be done before init(), which picks the
    // starting language from these sources.
    locales.setSources({ .readStoredLanguage = [] { return std::optional<QString>(QStringLiteral("en-US")); },
        .storeLanguage = [&stored](const QString& tag) { stored.append(tag); },
        .deviceLocale = [] { return WLocale(QStringLiteral("en"), QStringLiteral("US")); } });
    testsupport::await(locales.init(WLocaleUtils::interfaceLocales()));
    openWindow();

    spawn(dialog->settingsPage()->handleTapLanguage(), "test.language");
    drain();
    ASSERT_EQ(recorder->shown.size(), 1u);
    const OptionsPageRecorder::Shown& shown = recorder->shown.front();
    EXPECT_EQ(shown.title, wTr(Msg::commonLanguage));
    EXPECT_TRUE(shown.safeArea);
    EXPECT_EQ(shown.selectedId, QStringLiteral("en-US"));
    ASSERT_EQ(shown.options.size(), WLocaleUtils::interfaceLocales().size());
    QStringList names;
    QStringList active;
    for (const WOptionItem& option : shown.options) {
        names.append(option.name);
        if (option.isActive)
            active.append(option.id);
    }
    QStringList sorted = names;
    // QString's < compares UTF-16 code units and not by the rules of a language, so capitals come
    // before small letters and Latin names before Cyrillic or Chinese ones. Sorting by locale in
    // the page would fail here.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a < b; });
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(active, QStringList { QStringLiteral("en-US") });
    EXPECT_TRUE(names.contains(wTr(Msg::languageZhHant)));

    // The current language again: switched (stored) and the dialog shown each time.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        shown.onChanged(QStringLiteral("en-US"));
        // The switch is asynchronous. The alert of the previous round has been closed by then, so
        // an alert on top must come from this choice.
        ASSERT_TRUE(settle([&] { return qobject_cast<WIosAlertView*>(navigator->currentRoute()->view()) != nullptr; }));
        auto* alert = qobject_cast<WIosAlertView*>(navigator->currentRoute()->view());
        QStringList texts;
        // The alert's texts are gathered from both label classes, so the check does not depend on
        // which one draws the title or the description.
        for (const WText* text : alert->findChildren<WText*>())
            texts.append(text->text());
        for (const QLabel* label : alert->findChildren<QLabel*>())
            texts.append(label->text());
        EXPECT_TRUE(texts.contains(wTr(Msg::pageSettingsLanguageChanged)));
        EXPECT_TRUE(texts.contains(wTr(Msg::pageSettingsLanguageChangedDesc)));
        ASSERT_EQ(alert->buttons().size(), 1);
        alert->buttons().at(0)->click();
        drain();
        EXPECT_EQ(navigator->currentRoute()->view(), dialog);
    }
    // One write for each round: choosing the active language is not skipped as a change to the
    // same value.
    EXPECT_EQ(stored, (QStringList { QStringLiteral("en-US"), QStringLiteral("en-US") }));

    // An id that is no interface locale does nothing.
    shown.onChanged(QStringLiteral("xx-YY"));
    drain();
    EXPECT_EQ(navigator->currentRoute()->view(), dialog);
    EXPECT_EQ(stored.size(), 2);
    // The locale singleton outlives this test, while its storeLanguage source writes to the local
    // list, so it is reset before the list goes out of scope.
    locales.resetForTesting();
}

TEST_F(SettingsWindowTest, AnotherLanguageBuildsTheWindowAgainInItAndStillSaysSo)
{
    auto recorder = std::make_shared<OptionsPageRecorder>();
    Services::set<AccountServices>(recorder);
    WLocaleUtils& locales = WLocaleUtils::instance();
    locales.setSources({ .readStoredLanguage = [] { return std::optional<QString>(QStringLiteral("en-US")); },
        .storeLanguage = [](const QString&) { },
        .deviceLocale = [] { return WLocale(QStringLiteral("en"), QStringLiteral("US")); } });
    testsupport::await(locales.init(WLocaleUtils::interfaceLocales()));
    openWindow();
    ASSERT_EQ(dialog->titleText()->text(), QStringLiteral("Settings"));
    // A QPointer turns null when its object is destroyed, which lets the test tell a rebuilt page
    // from one that was only translated in place.
    const QPointer<SettingsPage> before = dialog->settingsPage();

    spawn(dialog->settingsPage()->handleTapLanguage(), "test.language");
    drain();
    ASSERT_EQ(recorder->shown.size(), 1u);
    // Taken from the offered options by its prefix, so the test does not fix which German locale
    // is offered.
    QString german;
    for (const WOptionItem& option : recorder->shown.front().options)
        if (option.id.startsWith(QStringLiteral("de")))
            german = option.id;
    ASSERT_FALSE(german.isEmpty());
    // This callback was made for the page that the switch replaces, so showing the alert
    // afterwards must not depend on that page being alive.
    recorder->shown.front().onChanged(german);
    ASSERT_TRUE(settle([&] { return qobject_cast<WIosAlertView*>(navigator->currentRoute()->view()) != nullptr; }))
        << "the page that asked was built again: the dialog still shows, over the window";
    auto* alert = qobject_cast<WIosAlertView*>(navigator->currentRoute()->view());
    QStringList texts;
    for (const QLabel* label : alert->findChildren<QLabel*>())
        texts.append(label->text());
    for (const WText* text : alert->findChildren<WText*>())
        texts.append(text->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Sprache geändert"))) << texts.join('|').toStdString();

    // The window under it speaks the new language: its title, its side and its page, built anew.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The old page is released through deleteLater, whose events are delivered explicitly just
    // before; without that the pointer could still be set.
    EXPECT_TRUE(before.isNull());
    ASSERT_NE(dialog->settingsPage(), nullptr);
    EXPECT_EQ(dialog->titleText()->text(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(dialog->entry(QStringLiteral("account"))->titleText()->text(), wTr(Msg::pageSettingsMyAccount));
    // Keeps the comparison above from being empty: if the translation were still English, the
    // entry would match wTr() without any switch.
    EXPECT_NE(wTr(Msg::pageSettingsMyAccount), QStringLiteral("My account"));
    alert->buttons().at(0)->click();
    drain();
    EXPECT_EQ(navigator->currentRoute()->view(), dialog);
    // Switching back while the window is open shows that it follows each change, and returns the
    // shared locale to English for the tests that come after.
    testsupport::await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
    EXPECT_EQ(dialog->titleText()->text(), QStringLiteral("Settings")) << "and back";
    locales.resetForTesting();
}

TEST_F(SettingsWindowTest, ThemeChoiceSetsTheMode)
{
    auto recorder = std::make_shared<OptionsPageRecorder>();
    Services::set<AccountServices>(recorder);
    // Starts in dark, which is neither the first option nor the fallback, so a preselected "dark"
    // must come from the mode in force.
    openWindow(QSize(1280, 800), WThemeMode::dark);
    spawn(dialog->settingsPage()->handleTapTheme(), "test.theme");
    drain();
    ASSERT_EQ(recorder->shown.size(), 1u);
    const OptionsPageRecorder::Shown& shown = recorder->shown.front();
    EXPECT_EQ(shown.title, wTr(Msg::commonThemeTheme));
    EXPECT_EQ(shown.selectedId, QStringLiteral("dark"));
    QStringList ids;
    QStringList names;
    for (const WOptionItem& option : shown.options) {
        ids.append(option.id);
        names.append(option.name);
        EXPECT_EQ(option.isActive, option.id == QStringLiteral("dark"));
    }
    EXPECT_EQ(ids, (QStringList { QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("system") }));
    EXPECT_EQ(
        names, (QStringList { wTr(Msg::commonThemeLight), wTr(Msg::commonThemeDark), wTr(Msg::commonThemeSystem) }));

    shown.onChanged(QStringLiteral("light"));
    EXPECT_EQ(getThemeId(), QStringLiteral("light"));
    // The choice has to reach the live theme switcher as well as the reported id.
    EXPECT_EQ(switcher->mode(), WThemeMode::light);
    shown.onChanged(QStringLiteral("sepia"));
    // An unknown id does not leave the last choice, light, in place: it falls back to following
    // the system.
    EXPECT_EQ(getThemeId(), QStringLiteral("system"));
}

} // namespace

#include "settings_window_test.moc"
