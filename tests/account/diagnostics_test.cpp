/*
 * Exercises the hidden diagnostics page: how seven quick taps on a settings heading open it, and
 * what its buttons do to files, preferences, the database, the clipboard and the session. The
 * fixture moves the documents and temporary folders into a private directory, so the delete
 * buttons work on files the tests made. A test prepares its data, opens the settings window,
 * reaches the page by taps or directly, and presses buttons by label. Results are read from the
 * disk, the overlay, the navigator and the list of reported errors. The tap tests move the kit
 * clock by hand.
 */
#include "settings_fixture.h"
#include "support/uncaught_errors.h"

#include "account/settings/diagnostics_page.h"
#include "kit/db/w_db.h"
#include "kit/store/w_box_store.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_share_utils.h"
#include "kit/w_path_utils.h"
#include "platform/fake/w_fake_platform.h"
#include "shell/layout/page_layout.h"
#include "support/snapshot.h"
#include "ui_kit/app/w_app_style.h"
#include "ui_kit/controls/w_button_legacy.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTemporaryFile>

namespace {

using accounttest::SettingsWindowTest;
using Json = nlohmann::ordered_json;

// The view must lie inside the window, as mapTo requires; all rectangles then share the window's
// coordinates and can be compared with each other.
QRect rectIn(QWidget* view, QWidget* window)
{
    return QRect(view->mapTo(window, QPoint()), view->size());
}

// Creates missing parent folders, so a nested name such as audios/1/a.m4a is enough. One byte will
// do, since the tests look only at whether a file exists.
void writeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// The settings window open over a signed-in user, the documents folder in a private place with
// the app's data folder one level up.
class DiagnosticsTest : public SettingsWindowTest {
protected:
    void SetUp() override
    {
        SettingsWindowTest::SetUp();
        ASSERT_TRUE(dataDir.isValid());
        // The path object is shared by the whole process. Both paths are saved here and restored
        // in TearDown, or later tests would be sent to a folder that is deleted together with
        // dataDir.
        savedDocuments = WPathUtils::instance().applicationDirectoryPath();
        savedTemporary = WPathUtils::instance().temporaryDirectoryPath();
        // A subfolder and not dataDir itself, so that files can also be placed one level above the
        // documents, where a delete that reaches too far would show.
        documents = dataDir.filePath(QStringLiteral("documents"));
        QDir().mkpath(documents);
        WPathUtils::instance().setDirectoriesForTesting(documents, dataDir.filePath(QStringLiteral("tmp")));
    }

    void TearDown() override
    {
        WPathUtils::instance().setDirectoriesForTesting(savedDocuments, savedTemporary);
        WShareUtils::instance().resetForTesting();
        SettingsWindowTest::TearDown();
    }

    // The diagnostics pages open now, each in its sub-page window.
    QList<DiagnosticsPage*> diagnosticsPages() const
    {
        // Walks all routes and not just the top one, so a page opened twice would be counted twice
        // and a covered one is still found.
        QList<DiagnosticsPage*> pages;
        for (WRoute* route : navigator->routes()) {
            if (auto* window = qobject_cast<MacSubPageDialog*>(route->view())) {
                if (auto* page = qobject_cast<DiagnosticsPage*>(window->page()))
                    pages.append(page);
            }
        }
        return pages;
    }

    // A click on the apps heading where the pointer finds it, as the window delivers it, then
    // `gapMs` on the kit clock.
    void tapHeading(qint64 gapMs = 0)
    {
        QWidget* heading = dialog->settingsPage()->appsHeading();
        QWidget* window = heading->window();
        const QPoint at = heading->mapTo(window, heading->rect().center());
        // Takes whatever child lies on top at that point. If a sub-page window covers the heading,
        // the cover gets the click, as it would from a real pointer; a click sent straight to the
        // heading would hide that.
        QWidget* target = window->childAt(at);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, at));
        drain();
        // The clock moves after the tap and only on request, so with a gap of 0 a test sees the
        // state right after the tap, with no kit time passed.
        if (gapMs > 0)
            WUiClock::instance().advance(gapMs);
    }

    DiagnosticsPage* openDiagnostics()
    {
        // Skips the seven taps for tests that are about the page itself.
        spawn(dialog->settingsPage()->pushSettingsSubPage(new DiagnosticsPage), "test.diagnostics");
        drain();
        const QList<DiagnosticsPage*> pages = diagnosticsPages();
        // Null unless exactly one page is open, so the callers' null check also catches a doubled
        // page.
        return pages.size() == 1 ? pages.first() : nullptr;
    }

    void press(DiagnosticsPage* page, const QString& label)
    {
        // The label is the lookup key, so a renamed button fails here with its old name in the
        // message.
        WButtonLegacy* button = page->button(label);
        ASSERT_NE(button, nullptr) << label.toStdString();
        tap(button->button());
        drain();
    }

    std::optional<WOverlayRequest::Kind> overlayKind() const
    {
        // With no overlay up the result is empty, which compares unequal to every kind, so tests
        // can compare without checking first.
        const std::optional<WOverlayRequest> request = overlay();
        return request ? std::optional(request->kind) : std::nullopt;
    }

    // Deleted from the disk with the fixture object, which happens after TearDown has put the old
    // paths back.
    QTemporaryDir dataDir;
    QString documents;
    QString savedDocuments;
    QString savedTemporary;
};

TEST_F(DiagnosticsTest, SevenTapsWithinTwoSecondsOfTheFirstOpenThePageOnce)
{
    struct Case {
        const char* label;
        qint64 gapMs;
        bool opens;
    };
    // 0.35 s apart the seventh tap comes 2.1 s after the first, whose timer restarted the count.
    for (const Case& c : { Case { "0.2 s apart", 200, true }, Case { "0.35 s apart", 350, false } }) {
        SCOPED_TRACE(c.label);
        openWindow();
        frames();
        SettingsPage* page = dialog->settingsPage();
        EXPECT_EQ(page->adminTapCount(), 0);
        // Each of the six taps is followed by its gap, so the seventh lands six gaps after the
        // first: 6 x 200 = 1200 ms is within the two seconds, 6 x 350 = 2100 ms is past them.
        for (int i = 0; i < 6; ++i)
            tapHeading(c.gapMs);
        // Six taps must not be enough in either case; otherwise the check after the seventh would
        // prove nothing about the number.
        EXPECT_TRUE(diagnosticsPages().isEmpty());
        tapHeading();
        EXPECT_EQ(diagnosticsPages().size(), c.opens ? 1 : 0);
        if (c.opens) {
            // Opening the page sets the count back to zero, so the tap after it gives 1 and not 8.
            EXPECT_EQ(page->adminTapCount(), 0);
            // Its window covers the heading: close it, then an eighth tap 0.2 s later is the first
            // of a new series.
            navigator->pop();
            drain();
            WUiClock::instance().advance(200);
            tapHeading();
            EXPECT_EQ(page->adminTapCount(), 1);
            EXPECT_TRUE(diagnosticsPages().isEmpty());
        }
        while (navigator->canPop())
            navigator->pop();
        drain();
        // Well over two seconds, so a count started by the last taps has run out before the next
        // case begins.
        WUiClock::instance().advance(5000);
    }
}

TEST_F(DiagnosticsTest, APauseOfMoreThanTwoSecondsStartsTheCountAgain)
{
    openWindow();
    frames();
    for (int i = 0; i < 6; ++i)
        tapHeading(200);
    // The loop ends 200 ms after the sixth tap. With these 1900 it is 2100 ms since that tap and
    // 3100 ms since the first, so the count is back at 0 before the next tap.
    WUiClock::instance().advance(1900);
    EXPECT_EQ(dialog->settingsPage()->adminTapCount(), 0);
    tapHeading();
    // The late tap is the first of a new series, not the seventh of the old one.
    EXPECT_EQ(dialog->settingsPage()->adminTapCount(), 1);
    EXPECT_TRUE(diagnosticsPages().isEmpty());
}

TEST_F(DiagnosticsTest, DeleteHiveDeletesOnlyFilesEndingInHiveOrLockDirectlyInTheDocuments)
{
    // Two files that must go, one with another ending, and two in subfolders. Of these,
    // keep/inner.hive has a matching ending, so only its place spares it.
    for (const char* name : { "notebook.hive", "notebook.lock", "notebook.bak", "audios/a.m4a", "keep/inner.hive" })
        writeFile(QDir(documents).filePath(QString::fromLatin1(name)));
    // A folder whose name matches: the ending alone must not be enough, since only files are to be
    // deleted.
    QDir(documents).mkpath(QStringLiteral("folder.hive"));
    // The store files and the instance lock live one level up.
    writeFile(dataDir.filePath(QStringLiteral("boxes.lock")));
    writeFile(dataDir.filePath(QStringLiteral("outer.hive")));

    openWindow();
    DiagnosticsPage* page = openDiagnostics();
    ASSERT_NE(page, nullptr);
    press(page, QStringLiteral("delete hive"));
    EXPECT_EQ(overlayKind(), WOverlayRequest::Kind::success);

    // Folders are listed too, so a removed folder would be noticed, and the sorting by name makes
    // the order fixed for the comparison.
    QStringList left = QDir(documents).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left,
        QStringList({ QStringLiteral("audios"), QStringLiteral("folder.hive"), QStringLiteral("keep"),
            QStringLiteral("notebook.bak") }));
    EXPECT_TRUE(QFile::exists(QDir(documents).filePath(QStringLiteral("keep/inner.hive"))));
    EXPECT_TRUE(QFile::exists(dataDir.filePath(QStringLiteral("boxes.lock"))));
    EXPECT_TRUE(QFile::exists(dataDir.filePath(QStringLiteral("outer.hive"))));
}

TEST_F(DiagnosticsTest, DeleteAudiosRemovesTheFolderAndSucceedsWithoutOne)
{
    // One file is nested and one lies directly in the folder, so the removal has to be recursive.
    // The third has an audio ending but lies outside, and must stay.
    writeFile(QDir(documents).filePath(QStringLiteral("audios/1/a.m4a")));
    writeFile(QDir(documents).filePath(QStringLiteral("audios/b.pcm")));
    writeFile(QDir(documents).filePath(QStringLiteral("other.m4a")));
    openWindow();
    DiagnosticsPage* page = openDiagnostics();
    ASSERT_NE(page, nullptr);
    press(page, QStringLiteral("delete audios"));
    EXPECT_FALSE(QFileInfo::exists(QDir(documents).filePath(QStringLiteral("audios"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(documents).filePath(QStringLiteral("other.m4a"))));
    EXPECT_EQ(overlayKind(), WOverlayRequest::Kind::success);
    EXPECT_EQ(overlayText(), QStringLiteral("Done"));

    // Takes the first message away, so the one checked next can come only from the second press.
    WLoadingUtils::dismiss();
    press(page, QStringLiteral("delete audios"));
    // A folder that is already missing counts as success, not as an error.
    EXPECT_EQ(overlayKind(), WOverlayRequest::Kind::success);
}

TEST_F(DiagnosticsTest, TheDumpShowsEveryPreferenceAndCopyCopiesExactlyThat)
{
    // One preference of each further type beside the stored texts, to show that numbers, booleans
    // and lists stay JSON values in the dump and do not turn into strings.
    testsupport::await(WStorageUtils::putInt(QStringLiteral("count"), 3));
    testsupport::await(WStorageUtils::putBool(QStringLiteral("flag"), true));
    testsupport::await(WStorageUtils::putDouble(QStringLiteral("ratio"), 0.5));
    testsupport::await(
        WStorageUtils::putStringList(QStringLiteral("tags"), QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    openWindow();
    DiagnosticsPage* page = openDiagnostics();
    ASSERT_NE(page, nullptr);
    const QString shown = page->dumpText()->text();
    const Json dump = Json::parse(shown.toStdString());
    ASSERT_TRUE(dump.is_object());
    // The ordered JSON type keeps keys as they stand in the text, so the comparison below checks
    // their order as well as that none is missing.
    QStringList keys;
    for (const auto& [key, value] : dump.items())
        keys.append(QString::fromStdString(key));
    EXPECT_EQ(keys, WStorageUtils::getKeys());
    EXPECT_EQ(dump["login_id"], kUser);
    EXPECT_EQ(dump["count"], 3);
    EXPECT_EQ(dump["flag"], true);
    EXPECT_EQ(dump["ratio"], 0.5);
    EXPECT_EQ(dump["tags"], Json::array({ "a", "b" }));
    EXPECT_TRUE(page->dumpText()->textInteractionFlags() & Qt::TextSelectableByMouse);

    // Emptied first, so a match cannot be left over from an earlier copy.
    QGuiApplication::clipboard()->clear();
    press(page, QStringLiteral("Copy"));
    // Compared with the text taken from the label before the press, character by character, so a
    // copy formatted in another way would fail.
    ASSERT_TRUE(settle([&] { return QGuiApplication::clipboard()->text() == shown; }));
    EXPECT_EQ(overlayText(), QStringLiteral("Content copied to clipboard"));
}

TEST_F(DiagnosticsTest, ShareDbHandsTheOpenDatabaseFileToTheShareSheet)
{
    QTemporaryDir dbDir;
    // Declared after dbDir and therefore destroyed before it, so the database object is gone when
    // the folder is removed.
    WDb db;
    testsupport::await(db.init(dbDir.filePath(QStringLiteral(".w_zub.db")), {}));
    WDb::setInstance(&db);
    // The fake sheet records each request instead of opening a system dialog.
    auto sheet = std::make_shared<WFakeShareSheet>();
    WPlatformServices::setShareSheet(sheet);
    openWindow();
    DiagnosticsPage* page = openDiagnostics();
    ASSERT_NE(page, nullptr);
    press(page, QStringLiteral("Share db"));
    ASSERT_TRUE(settle([&] { return !sheet->requests.empty(); }));
    // The expected path comes from the open database itself, so the test holds wherever the
    // temporary folder lies.
    EXPECT_EQ(sheet->requests.front().files, QStringList { db.filePath() });
    EXPECT_TRUE(QFileInfo(db.filePath()).isAbsolute());
    // The instance pointer refers to a local object, so it is cleared before that object goes out
    // of scope.
    WDb::setInstance(nullptr);
}

TEST_F(DiagnosticsTest, ClearCacheWipesPreferencesAndBoxesAndEndsOnTheSignInPage)
{
    // One preference and one box entry are planted, so each of the two stores has something to
    // lose.
    testsupport::await(WStorageUtils::putString(QStringLiteral("data_safety_accepted_1"), QStringLiteral("1")));
    WBoxStore::instance().openBox(QStringLiteral("notebook"))->put(QStringLiteral("1"), QStringLiteral("{}"));
    QStringList reported;
    // Gathers the tags of errors that nobody caught; the list must be empty at the end, since
    // reaching the sign-in page does not by itself show that each step worked.
    testsupport::onUncaughtErrors([&](std::exception_ptr, const QString& tag) { reported.append(tag); });
    openWindow();
    DiagnosticsPage* page = openDiagnostics();
    ASSERT_NE(page, nullptr);
    press(page, QStringLiteral("Clear cache and back to login page"));
    ASSERT_TRUE(settle([&] { return loginPage() != nullptr; }));
    drain();
    // The sign-in page may already have stored a freshly fetched configuration; nothing else is left.
    QStringList left = WStorageUtils::getKeys();
    left.removeAll(QStringLiteral("config"));
    EXPECT_TRUE(left.isEmpty()) << left.join(',').toStdString();
    EXPECT_EQ(pref("login_id"), std::nullopt);
    EXPECT_EQ(WBoxStore::instance().openBox(QStringLiteral("notebook"))->get(QStringLiteral("1")), std::nullopt);
    // Nothing is left to go back to: the settings window and the diagnostics page are gone from
    // the stack, and no loading overlay stays behind.
    EXPECT_FALSE(navigator->canPop());
    EXPECT_EQ(overlay(), std::nullopt);
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(DiagnosticsTest, ClearCacheEndsOnTheSignInPageEvenWhenAStepFailsAndReportsIt)
{
    openWindow();
    DiagnosticsPage* page = openDiagnostics();
    ASSERT_NE(page, nullptr);
    // From now on no preference can be written.
    QTemporaryFile blocker;
    ASSERT_TRUE(blocker.open());
    // Moved under a plain file only after the page is open, so the failure hits the clearing and
    // not the set-up. The blocker must outlive the press, because its file is deleted with it.
    WStorageUtils::resetForTests(blocker.fileName() + QStringLiteral("/prefs.json"));
    testsupport::await(WStorageUtils::init());
    QStringList reported;
    testsupport::onUncaughtErrors([&](std::exception_ptr, const QString& tag) { reported.append(tag); });
    press(page, QStringLiteral("Clear cache and back to login page"));
    ASSERT_TRUE(settle([&] { return loginPage() != nullptr; }));
    drain();
    EXPECT_FALSE(navigator->canPop());
    EXPECT_EQ(overlay(), std::nullopt);
    // Exactly one report under the page's own tag: the failure is passed on, not swallowed, and
    // the way to the sign-in page is still completed.
    EXPECT_EQ(reported, QStringList { QStringLiteral("DiagnosticsPage.clearCache") });
}

TEST_F(DiagnosticsTest, SnapshotOfThePageInTheSubPageWindow)
{
    // The app's style, as the app installs it: thin scroll bars.
    struct StyleGuard {
        // The result of install decides whether the destructor uninstalls, and the destructor also
        // runs when a failed assertion leaves the test early.
        bool styled = WAppStyle::install();
        ~StyleGuard()
        {
            if (styled)
                WAppStyle::uninstall();
        }
    } style;
    for (const bool dark : { false, true }) {
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(mode.toStdString());
        // Null in the first pass. In the second, the light window goes before the keys and the
        // providers its widgets may use.
        if (dialog) {
            while (navigator->canPop())
                navigator->pop();
            drain();
            window.reset();
            WKeys::instance().resetForTests();
            delete users;
            delete config;
            users = nullptr;
            config = nullptr;
            switcher.reset();
            // The old dialog went with its window; without this the pointer would dangle until
            // openWindow sets it again.
            dialog = nullptr;
        }
        openWindow(QSize(1280, 800), dark ? WThemeMode::dark : WThemeMode::light);
        frames();
        DiagnosticsPage* page = openDiagnostics();
        ASSERT_NE(page, nullptr);
        drain();
        const QImage image = testsupport::writeSnapshot(window.get(), QStringLiteral("after_diagnostics_page_") + mode);
        ASSERT_FALSE(image.isNull());

        const WScreenUtil& screen = WScreenUtil::instance();
        ASSERT_NE(page->frame()->titleText(), nullptr);
        EXPECT_EQ(page->frame()->titleText()->text(), QStringLiteral("Back"));
        EXPECT_NE(page->frame()->backControl(), nullptr);
        EXPECT_EQ(page->sectionTitle()->text(), QStringLiteral("cache"));
        EXPECT_EQ(page->sectionTitle()->effectiveStyle().fontSize, myTextTheme().titleSmall.fontSize);
        EXPECT_EQ(page->dumpArea()->height(), int(std::lround(screen.h(40))));
        EXPECT_EQ(page->dumpText()->palette().color(QPalette::WindowText), myColorTheme().text.toQColor());

        // The dump, then the five buttons in order, each 6 units below the one before, left-aligned.
        QStringList labels;
        for (WButtonLegacy* button : page->buttons())
            labels.append(button->objectName());
        EXPECT_EQ(labels,
            QStringList({ QStringLiteral("delete audios"), QStringLiteral("delete hive"), QStringLiteral("Share db"),
                QStringLiteral("Copy"), QStringLiteral("Clear cache and back to login page") }));
        const int gap = int(std::lround(screen.h(6)));
        // The chain starts at the dump area; after each check the button just measured becomes the
        // reference for the next.
        QRect previous = rectIn(page->dumpArea(), window.get());
        for (WButtonLegacy* button : page->buttons()) {
            const QRect rect = rectIn(button, window.get());
            // QRect::bottom() is top + height - 1, so the further 1 gives the free pixels in
            // between. With a bottom of 99 and a gap of 6 the next top is 106, and 106 - 99 - 1 =
            // 6.
            EXPECT_EQ(rect.top() - previous.bottom() - 1, gap) << button->objectName().toStdString();
            EXPECT_EQ(rect.left(), rectIn(page->dumpArea(), window.get()).left());
            // The buttons keep their own width and are not stretched to the column.
            EXPECT_LT(rect.width(), page->dumpArea()->width());
            // The kit's filled button in the theme's primary colour.
            EXPECT_EQ(button->look().color, myTheme().themeData().colorScheme.primary);
            previous = rect;
        }
        // The whole page shows inside the window: nothing pushed under its bottom edge.
        auto* panel = qobject_cast<MacSubPageDialog*>(navigator->currentRoute()->view());
        ASSERT_NE(panel, nullptr);
        // After the loop previous holds the last button, so its bottom edge stands for the whole
        // column.
        EXPECT_LT(previous.bottom(), rectIn(panel, window.get()).bottom());
    }
}

} // namespace
