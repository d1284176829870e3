/*
 * Builds the home page again and again in light and dark, with several window sizes, libraries and
 * accounts, saves a picture of each state, and checks the layout, texts or pixels behind it. A
 * round clears what the last one left, fills the stores, chooses the theme, puts a user in place
 * and opens the page, in that order, and then waits until it has loaded. It ends by closing the
 * window, deleting the user provider and resetting the screen helper. These are shared by all
 * rounds of a test, so a skipped step would leak into the next picture.
 */
#include "home_fixture.h"

#include "data/catalog/app_message_keys.h"
#include "data/catalog/data_resources.h"
#include "kit/kit_message_keys.h"
#include "kit/w_i18n.h"
#include "shell/home/hp_content.h"
#include "shell/home/mac_home_sidebar.h"
#include "support/snapshot.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"
#include "ui_kit/tiles/empty.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QBackingStore>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

using testsupport::waitUntil;

namespace {

// `widget`'s rectangle in `ancestor`'s coordinates.
QRect homeRectIn(const QWidget* widget, const QWidget* ancestor)
{
    // mapTo needs `ancestor` to be a parent of `widget`, directly or further up.
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

// Adds the English texts and a ready-made library to the home fixture, so that pictures and text
// checks do not depend on the machine's language.
class HomeSnapshotTest : public HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        // The shipped English texts, as the app shows them.
        initDataResources();
        QCoro::waitFor(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
    }
    void TearDown() override
    {
        HomeTest::TearDown();
        // The locale lives in a singleton, so it is put back last, once the base fixture is gone.
        WI18n::instance().resetForTesting();
    }

    // Fills the stores with 14 notebooks made from seven titles. Titles and texts are paired by
    // position, so the two lists must stay equally long; an empty text means a notebook without a
    // source.
    void storeLibrary()
    {
        QList<NotebookModel> notebooks;
        const QStringList titles { QStringLiteral("Weekly planning with the design team"), QStringLiteral("Interview: backend role"),
            QStringLiteral("Lecture 4 — thermodynamics"), QStringLiteral("Product review"), QStringLiteral("Grocery ideas"),
            QStringLiteral("Customer call, Acme"), QStringLiteral("Book notes: Deep Work") };
        QList<SourceModel> sources;
        const QStringList texts { QStringLiteral("We agreed on the release plan and split the remaining work between design and engineering."),
            QStringLiteral("Strong on distributed systems, asked about on-call."), QString(),
            QStringLiteral("Pricing page needs a clearer comparison table; ship the onboarding checklist first."),
            QStringLiteral("Lemons, basil, sourdough."),
            QStringLiteral("They want a pilot in March with two teams, security review before that. Follow up with the contract draft and the data processing terms."),
            QStringLiteral("Attention residue: switching tasks leaves part of the mind on the previous one.") };
        // Twice over, so the grid scrolls and its end fades.
        for (int i = 0; i < 2 * titles.size(); ++i) {
            const qsizetype k = i % titles.size();
            // For i = 7 the title index is back at 0, while the notebook gets id 8 and the time
            // value 93000. The ids stay unique although the titles repeat.
            notebooks.append(homeNotebook(i + 1, titles[k], 100000 - i * 1000));
            // The third text is empty, so i = 2 and i = 9 add no source and 12 sources remain. A
            // source's id is 100 + i and it points to notebook i + 1.
            if (!texts[k].isEmpty())
                sources.append(homeSource(100 + i, i + 1, QStringLiteral("text"), texts[k]));
        }
        storeLocally(notebooks, sources);
    }
};

} // namespace

// Two themes, two library states and two sizes make eight rounds, each with its own picture name.
TEST_F(HomeSnapshotTest, LibraryAndEmptyInLightAndDarkAtTwoWidths)
{
    for (const bool dark : { false, true }) {
        for (const bool withNotebooks : { true, false }) {
            for (const QSize size : { QSize(1280, 800), QSize(1000, 800) }) {
                // The boxes on disk outlive a round, so without this the empty rounds would show
                // the notebooks stored before them.
                testsupport::await(WBoxStore::instance().deleteAllFromDisk());
                Services::resetForTests();
                if (withNotebooks)
                    storeLibrary();
                if (dark)
                    useDark();
                signIn(QStringLiteral("zub.0123456789abc"), QStringLiteral("someone@example.com"));
                openPage(true, size);
                ASSERT_TRUE(waitLoaded());
                QCoreApplication::processEvents();
                // The first call fills both text places at once, then the numbers follow, which
                // gives for example "shell_home_library_light_1280x800".
                const QString name = QStringLiteral("shell_home_%1_%2_%3x%4")
                                         .arg(withNotebooks ? "library" : "empty", dark ? "dark" : "light")
                                         .arg(size.width())
                                         .arg(size.height());
                const QImage image = testsupport::writeSnapshot(window.get(), name, size);
                EXPECT_FALSE(image.isNull());
                EXPECT_EQ(page->library()->shownKind(), withNotebooks ? QStringLiteral("grid") : QStringLiteral("empty"));
                // The window goes before the provider, since the page in it works with the
                // signed-in user. The pointer is set to null so that no later code deletes it
                // again.
                window.reset();
                delete users;
                users = nullptr;
                WScreenUtil::instance().reset();
            }
        }
    }
}

// Looks at the empty view that a search without a match brings up, including in a low window of
// 560 pixels where the room is tight. All rectangles are taken in the view's own coordinates, so
// they can be compared directly.
TEST_F(HomeSnapshotTest, EmptySearchPutsItsMessageAndGoBackBelowTheIllustration)
{
    for (const bool dark : { false, true }) {
        for (const QSize size : { QSize(1280, 800), QSize(1000, 560) }) {
            SCOPED_TRACE(QStringLiteral("%1 %2x%3")
                             .arg(dark ? "dark" : "light")
                             .arg(size.width())
                             .arg(size.height())
                             .toStdString());
            testsupport::await(WBoxStore::instance().deleteAllFromDisk());
            Services::resetForTests();
            // One notebook is stored, so the empty view comes from the search and not from an
            // empty library.
            storeLocally({ homeNotebook(1, QStringLiteral("Alpha plan")) });
            if (dark)
                useDark();
            signIn(QStringLiteral("zub.0123456789abc"), QStringLiteral("someone@example.com"));
            openPage(false, size);
            ASSERT_TRUE(waitLoaded());
            // The text is put in the field for the picture, and the search is then submitted
            // directly, without key presses.
            page->sidebar()->searchField()->setText(QStringLiteral("nothing like this"));
            page->search()->submit(QStringLiteral("nothing like this"));
            QCoreApplication::processEvents();
            ASSERT_EQ(page->library()->shownKind(), QStringLiteral("empty"));
            const QImage image = testsupport::writeSnapshot(window.get(),
                QStringLiteral("shell_home_empty_search_%1_%2x%3")
                    .arg(dark ? "dark" : "light")
                    .arg(size.width())
                    .arg(size.height()),
                size);
            EXPECT_FALSE(image.isNull());

            auto* empty = page->library()->findChild<Empty*>();
            ASSERT_NE(empty, nullptr);
            QWidget* goBack = page->library()->goBackLink();
            ASSERT_NE(goBack, nullptr);
            WText* message = nullptr;
            // The view holds several texts, so the message is picked out by its translated
            // wording.
            for (WText* text : empty->findChildren<WText*>()) {
                if (text->text() == wTr(Msg::homeNoNotebookFound))
                    message = text;
            }
            ASSERT_NE(message, nullptr);
            const QRect illustration = homeRectIn(empty->illustration(), empty);
            const QRect messageRect = homeRectIn(message, empty);
            const QRect goBackRect = homeRectIn(goBack, empty);
            // A picture squeezed to nothing would pass the overlap checks below, so a minimum
            // height is asked for first.
            EXPECT_GT(illustration.height(), 40);
            // Nothing overlaps: the message, then the link, below the illustration, all inside the view.
            EXPECT_FALSE(illustration.intersects(messageRect)) << messageRect.y() << " in " << illustration.bottom();
            EXPECT_FALSE(illustration.intersects(goBackRect)) << goBackRect.y() << " in " << illustration.bottom();
            EXPECT_FALSE(messageRect.intersects(goBackRect));
            // QRect::bottom() is the last row inside the rectangle: one that starts at 0 and is 40
            // high ends at 39, so a message starting at 40 passes.
            EXPECT_GT(messageRect.top(), illustration.bottom());
            EXPECT_GE(goBackRect.top(), messageRect.bottom());
            EXPECT_TRUE(empty->rect().contains(goBackRect)) << goBackRect.bottom() << " past " << empty->height();
            // Both must be centred on the same column.
            EXPECT_EQ(illustration.center().x(), messageRect.center().x());

            window.reset();
            delete users;
            users = nullptr;
            WScreenUtil::instance().reset();
        }
    }
}

// Checks which address and provider line the sidebar's footer shows for different user records,
// and how an address too long for the sidebar is shortened. The drawn line is compared separately
// from the label's text, because the text stays whole when the drawing is cut.
TEST_F(HomeSnapshotTest, AccountCardShowsTheAddressCutInTheMiddleAndTheRecordsProvider)
{
    struct Account {
        const char* name;
        nlohmann::ordered_json user;
        QString label; // the whole label text
        QString provider; // empty: no provider line
        bool cut; // too long for the sidebar
    };
    // The rows cover a record with only a login id, which is then the label, records whose email
    // takes precedence over the login id, and one without a channel, which must show no provider
    // line.
    const QList<Account> accounts {
        { "email", { { "id", 7 }, { "login_id", "newuser@example.com" }, { "channel", "email" } },
            "newuser@example.com", wTr(Msg::commonPlatformEmail), false },
        { "google",
            { { "id", 8 }, { "login_id", "zub.g123" },
                { "email", "alexandra.montgomery-fitzgerald@example-company.com" }, { "channel", "google" } },
            "alexandra.montgomery-fitzgerald@example-company.com", wTr(Msg::commonPlatformGoogle), true },
        { "apple", { { "id", 9 }, { "login_id", "zub.a9" }, { "email", "a9@example.com" }, { "channel", "apple" } },
            "a9@example.com", wTr(Msg::commonPlatformApple), false },
        { "unnamed_provider", { { "id", 10 }, { "login_id", "newuser@example.com" } }, "newuser@example.com", QString(),
            false },
    };
    for (const bool dark : { false, true }) {
        for (const Account& account : accounts) {
            SCOPED_TRACE(std::string(account.name) + (dark ? " dark" : " light"));
            Services::resetForTests();
            // No notebooks are stored, as only the sidebar is looked at.
            useFakeStores();
            if (dark)
                useDark();
            // The provider is built by hand because each record sets its own channel and email. It
            // must be mounted before the page opens.
            users = new WUserProvider;
            users->setUser(WUser::fromJson(account.user));
            WKeys::instance().mount(users);
            openPage(false, QSize(1000, 640));
            ASSERT_TRUE(waitLoaded());
            QCoreApplication::processEvents();
            QWidget* footer = page->sidebar()->footer();
            ASSERT_NE(footer, nullptr);
            const QImage image = testsupport::writeSnapshot(
                page->sidebar(), QStringLiteral("shell_home_account_%1_%2").arg(account.name, dark ? "dark" : "light"));
            EXPECT_FALSE(image.isNull());

            // The two texts in the footer are told apart by their object names.
            auto* label = footer->findChild<WText*>(QStringLiteral("accountLabel"));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), account.label);
            const QStringList drawn = label->drawnLines();
            ASSERT_EQ(drawn.size(), 1);
            const QString& line = drawn.first();
            if (!account.cut) {
                EXPECT_EQ(line, account.label);
            } else {
                // Cut in the middle: the start of the name and the end of the domain both show.
                EXPECT_TRUE(line.contains(QChar(0x2026))) << line.toStdString();
                // For the long address the line must begin with "alex" and end with ".com", so a
                // cut at either end fails.
                EXPECT_TRUE(line.startsWith(account.label.left(4))) << line.toStdString();
                EXPECT_TRUE(line.endsWith(QStringLiteral(".com"))) << line.toStdString();
            }
            // The advance is fractional and the widget's width is whole, so one pixel of rounding
            // is allowed.
            EXPECT_LE(QFontMetricsF(label->effectiveFont()).horizontalAdvance(line), label->width() + 1);
            auto* provider = footer->findChild<WText*>(QStringLiteral("accountProvider"));
            if (account.provider.isEmpty()) {
                // The message is evaluated only when the check fails, which means that the
                // provider is not null at that point.
                EXPECT_EQ(provider, nullptr) << provider->text().toStdString();
            } else {
                ASSERT_NE(provider, nullptr);
                EXPECT_EQ(provider->text(), account.provider);
                // y + height is the first row below the label: a label at 10 that is 20 high asks
                // for a provider line at 30 or lower.
                EXPECT_GE(provider->y(), label->y() + label->height());
            }

            window.reset();
            delete users;
            users = nullptr;
            WScreenUtil::instance().reset();
        }
    }
}

// Compares two ways of painting the same page, the window's own backing store and a grabbed
// picture, pixel by pixel. It then samples the first card with a shadow to make sure that its fill
// and shadow are there at all, since two equally bare images would match as well.
TEST_F(HomeSnapshotTest, TheLibraryInItsWindowLooksAsItsPictureWithTheCardsShadows)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        testsupport::await(WBoxStore::instance().deleteAllFromDisk());
        Services::resetForTests();
        storeLibrary();
        if (dark)
            useDark();
        signIn(QStringLiteral("zub.0123456789abc"), QStringLiteral("someone@example.com"));
        openPage(true, QSize(1280, 800));
        ASSERT_TRUE(waitLoaded());
        // Shown as on screen: the frame is what the window paints into its own backing store.
        window->hide();
        window->setAttribute(Qt::WA_DontShowOnScreen, false);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
        // repaint() paints at once, whereas update() would only queue it, so the store holds a
        // current frame when it is read.
        window->repaint();
        // This works only where the backing store paints into a QImage. With any other paint
        // device the cast gives null and the test stops.
        auto* store = dynamic_cast<QImage*>(window->backingStore()->paintDevice());
        ASSERT_NE(store, nullptr);
        // Both images are brought to one format and one pixel ratio, so that equal coordinates
        // mean equal pixels.
        QImage frame = store->convertToFormat(QImage::Format_ARGB32);
        frame.setDevicePixelRatio(1);
        const QString name = QStringLiteral("shell_home_frame_library_%1").arg(dark ? "dark" : "light");
        // The frame is saved directly and not through writeSnapshot, so its folder has to be made
        // here.
        QDir().mkpath(testsupport::snapshotDir());
        frame.save(QDir(testsupport::snapshotDir()).filePath(name + QStringLiteral(".png")));
        // The picture renders every card through its own offscreen pass.
        QImage picture = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        picture.setDevicePixelRatio(1);
        ASSERT_EQ(frame.size(), picture.size());

        int worst = 0;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                const QColor a(frame.pixel(x, y));
                const QColor b(picture.pixel(x, y));
                // Keeps the largest difference of any channel over the whole window. A pixel of
                // (200, 200, 200) against (203, 200, 199) gives 3, which alone is enough to fail
                // the limit of 2.
                worst = std::max({ worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                    std::abs(a.blue() - b.blue()) });
            }
        }
        // Antialiased edges within a step or two.
        EXPECT_LE(worst, 2);

        // A card, with its shadow below it over the page.
        WMasonryGridView* grid = page->library()->grid();
        ASSERT_NE(grid, nullptr);
        ASSERT_NE(grid->itemWidget(0), nullptr);
        QList<WContainer*> containers = grid->itemWidget(0)->findChildren<WContainer*>();
        // findChildren() does not return the widget itself, so an item that is a container is put
        // in front and looked at first.
        if (auto* item = qobject_cast<WContainer*>(grid->itemWidget(0)))
            containers.prepend(item);
        const WContainer* box = nullptr;
        for (const WContainer* container : std::as_const(containers)) {
            // The first container with a shadow is kept; later ones do not replace it.
            if (!box && !container->look().shadows.empty())
                box = container;
        }
        ASSERT_NE(box, nullptr) << grid->itemWidget(0)->metaObject()->className();
        // The card's rectangle is moved into the window's coordinates, because the frame is
        // sampled there.
        const QRect panel(box->mapTo(window.get(), QPoint(0, 0)), box->size());
        const QColor background = myColorTheme().background.toQColor();
        // Two rows inside the top edge and halfway across, away from the corners.
        const QColor fill(frame.pixel(panel.center().x(), panel.top() + 2));
        EXPECT_NE(fill.rgb(), background.rgb()) << "the card's own fill";
        // The shadow is checked by brightness in the light theme only. bottom() is the card's last
        // row, so the sample lies three rows below it, where the page must look darker than its
        // plain background.
        if (!dark) {
            const QColor below(frame.pixel(panel.center().x(), panel.bottom() + 3));
            EXPECT_LT(below.lightness(), background.lightness()) << "the shadow below the card";
        }
        window.reset();
        delete users;
        users = nullptr;
        WScreenUtil::instance().reset();
    }
}

// A folder's view names the folder beside the back button, in light and dark: the heading sits in
// the bar's row, after the button and before the bar's own buttons.
TEST_F(HomeSnapshotTest, AFolderViewNamesItsFolderBesideTheBackButton)
{
    for (const bool dark : { false, true }) {
        testsupport::await(WBoxStore::instance().deleteAllFromDisk());
        Services::resetForTests();
        auto folders = std::make_shared<ListedFolders>();
        folders->folders = { homeFolder(9, QStringLiteral("Lectures")) };
        NotebookModel inFolder = homeNotebook(1, QStringLiteral("Lecture 4 — thermodynamics"));
        // This matches the folder's id, so one notebook lies in the folder and the other outside
        // it.
        inFolder.fid = 9;
        storeLocally({ inFolder, homeNotebook(2, QStringLiteral("Grocery ideas")) });
        Services::set<FolderServices>(folders);
        if (dark)
            useDark();
        signIn(QStringLiteral("zub.0123456789abc"), QStringLiteral("someone@example.com"));
        openPage(true, QSize(1280, 800));
        ASSERT_TRUE(waitLoaded());
        // The folder is chosen by calling the page's handler directly, not by a click in the
        // sidebar.
        page->handleFolderChanged(folders->folders[0]);
        QCoreApplication::processEvents();
        MacAllNotebooksTopBar* bar = page->column()->topBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(bar->backButton(), nullptr);
        ASSERT_NE(bar->titleView(), nullptr);
        EXPECT_EQ(bar->titleView()->text(), QStringLiteral("Lectures"));
        const QRect back = homeRectIn(bar->backButton(), bar);
        const QRect title = homeRectIn(bar->titleView(), bar);
        // right() is the last column inside the button, so the title has to start after it.
        EXPECT_GT(title.left(), back.right());
        // The button and the text differ in height, so their middles may be up to two pixels
        // apart.
        EXPECT_NEAR(title.center().y(), back.center().y(), 2);
        EXPECT_LT(title.right(), homeRectIn(bar->timelineButton(), bar).left());
        const QImage image = testsupport::writeSnapshot(
            window.get(), QStringLiteral("shell_home_folder_%1").arg(dark ? "dark" : "light"), QSize(1280, 800));
        EXPECT_FALSE(image.isNull());
        // Back to all notebooks: the logo again, no heading.
        page->handleFolderChanged(std::nullopt);
        // The bar is asked for again through the page, so the check does not rely on the earlier
        // pointer after the folder change.
        EXPECT_EQ(page->column()->topBar()->titleView(), nullptr);
        window.reset();
        delete users;
        users = nullptr;
        WScreenUtil::instance().reset();
    }
}
