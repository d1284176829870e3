/*
 * Drives the desktop implementations of the platform services and checks what they answer and what
 * they leave on disk, on the clipboard or with QDesktopServices. Where a user has to act, a test
 * starts the task, works the panel or dialog while the task is suspended, and then waits for its
 * answer, held in a Pending or in the object testsupport::watch returns. The umask, environment
 * variables, URL handlers and replaced services belong to the whole process, so the tests that
 * change them put them back. UrlCatcher is a QObject declared in a source file, hence the moc
 * include, which has to come after the class.
 */
#include "platform/fake/w_fake_platform.h"
#include "platform/w_gallery_saver.h"
#include "platform/w_platform_services.h"
#include "platform/w_share_panel.h"

#include "support/snapshot.h"
#include "support/task_outcome.h"
#include "support/wait.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Collects the addresses QDesktopServices hands to it.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    // QDesktopServices calls the handler by its method name, "open", so this has to stay a slot of
    // that name taking a QUrl.
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

// While the task runs, value is empty and failed is false; it ends with either a value or a
// failure and its code.
template <typename T> struct Pending {
    std::optional<T> value;
    bool failed = false;
    QString code;
};

// Both parameters are taken by value, so the coroutine frame keeps task and result alive after the
// caller has returned. Exceptions other than WPlatformError are not recorded, and a wait on the
// result would then run out.
template <typename T> QCoro::Task<void> track(QCoro::Task<T> task, std::shared_ptr<Pending<T>> out)
{
    try {
        out->value = co_await task;
    } catch (const WPlatformError& error) {
        out->failed = true;
        out->code = error.code;
    }
}

template <typename T> std::shared_ptr<Pending<T>> start(QCoro::Task<T>&& task)
{
    auto out = std::make_shared<Pending<T>>();
    // The returned task can be dropped: a QCoro task runs at once up to its first suspension and
    // finishes without its handle. That is why tests can look for the panel right after start.
    track(std::move(task), out);
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The process's umask while alive.
class UmaskInForce {
public:
    // umask returns the mask it replaces, which the destructor sets again. The object needs a
    // name, since a temporary would restore the mask at the end of its own statement.
    explicit UmaskInForce(mode_t mask)
        : m_saved(::umask(mask))
    { }
    ~UmaskInForce() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

// Keeps the nine permission bits and drops the file type; the -1 given when stat fails matches no
// mode.
int modeOf(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

class SharePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(800, 600);
        window.show();
    }

    WSharePanel* panel() const
    {
        // A closed panel may only be marked for deletion; running the deferred deletes first means
        // null really says that no panel is left.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.findChild<WSharePanel*>();
    }

    QWidget window;
    WInWindowShareSheet sheet;
};

} // namespace

TEST_F(SharePanelTest, SavesCopiesOfTheFilesIntoTheChosenFolder)
{
    QTemporaryDir source;
    QTemporaryDir target;
    writeFile(source.filePath("a.txt"), "one");
    writeFile(target.filePath("a.txt"), "taken");
    // A private temporary export, saved under the user's umask.
    QFile::setPermissions(source.filePath("a.txt"), QFile::ReadOwner | QFile::WriteOwner);
    const UmaskInForce umask(022);

    auto pending = start(sheet.share(WShareRequest { .files = { source.filePath("a.txt") }, .window = &window }));
    ASSERT_NE(panel(), nullptr);
    EXPECT_TRUE(window.rect().contains(panel()->cardRect()));
    panel()->saveInto(target.path());
    ASSERT_TRUE(testsupport::waitUntil([&] { return pending->value.has_value(); }));

    EXPECT_EQ(*pending->value, (WShareResult { WShareStatus::success, "save", target.filePath("a (1).txt") }));
    QFile copy(target.filePath("a (1).txt"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "one");
    // 0666 without the bits of 022 is 0644: the copy follows the umask, not the source's 0600.
    EXPECT_EQ(modeOf(copy.fileName()), 0644);
    EXPECT_TRUE(QFile::exists(source.filePath("a.txt")));
    EXPECT_TRUE(testsupport::waitUntil([&] { return panel() == nullptr; }));
}

TEST_F(SharePanelTest, TheFolderDialogOpensInTheDownloadsFolderElseAtHome)
{
    QTemporaryDir home;
    const QByteArray homeBefore = qgetenv("HOME");
    const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    // On Linux QStandardPaths looks up user folders in the config directory as well; pointing it
    // into the empty home keeps the user's own Downloads setting out of the test.
    qputenv("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());
    // A guard, since a failing ASSERT returns early. qgetenv gives a null array for an unset
    // variable, so an XDG_CONFIG_HOME that was unset is unset again instead of being left empty.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", homeBefore);
        if (configBefore.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configBefore);
    });
    // Order matters: Downloads is created in the second pass and stays, so the pass without it has
    // to come first.
    for (const bool withDownloads : { false, true }) {
        if (withDownloads) {
            ASSERT_TRUE(QDir(home.path()).mkdir("Downloads"));
        }
        auto pending = start(sheet.share(WShareRequest { .files = { "/tmp/Meeting notes.pdf" }, .window = &window }));
        ASSERT_NE(panel(), nullptr);
        panel()->findChild<QPushButton*>("save")->click();
        auto* dialog = window.findChild<QFileDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->directory().absolutePath(), withDownloads ? home.filePath("Downloads") : home.path())
            << "never the folder the app was started in";
        dialog->reject();
        panel()->dismiss();
        ASSERT_TRUE(testsupport::waitUntil([&] { return pending->value.has_value(); }));
        // A dialog still waiting for its deletion would be found by findChild in the next pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SharePanelTest, CopiesTextToTheClipboard)
{
    auto pending = start(sheet.share(WShareRequest { .text = QString("hello there"), .window = &window }));
    ASSERT_NE(panel(), nullptr);
    auto* copy = panel()->findChild<QPushButton*>("copy");
    ASSERT_NE(copy, nullptr);
    copy->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return pending->value.has_value(); }));
    EXPECT_EQ(*pending->value, (WShareResult { WShareStatus::success, "copy", {} }));
    EXPECT_EQ(QApplication::clipboard()->text(), "hello there");
}

TEST_F(SharePanelTest, ABackdropClickOrTheWindowClosingDismisses)
{
    auto first = start(sheet.share(WShareRequest { .text = QString("x"), .window = &window }));
    ASSERT_NE(panel(), nullptr);
    // Close to the window's corner, away from the card, so the backdrop takes the click.
    QTest::mouseClick(panel(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->value.has_value(); }));
    EXPECT_EQ(first->value->status, WShareStatus::dismissed);

    auto second = start(sheet.share(WShareRequest { .text = QString("y"), .window = &window }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return panel() != nullptr; }));
    // No dismiss is called here, as when a destroyed window takes its children along; the task
    // must complete even so.
    delete panel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return second->value.has_value(); }));
    EXPECT_EQ(second->value->status, WShareStatus::dismissed);
}

TEST_F(SharePanelTest, Snapshot)
{
    // The anchor leaves 240 on either side of the 800 wide window and ends at 360 + 240 = 600, its
    // bottom edge.
    auto pending = start(sheet.share(WShareRequest { .files = { "/tmp/Meeting notes.pdf", "/tmp/Transcript.txt" },
        .anchor = QRect(240, 360, 320, 240),
        .window = &window }));
    ASSERT_NE(panel(), nullptr);
    EXPECT_FALSE(testsupport::writeSnapshot(&window, "platform_share_panel_light", QSize(800, 600)).isNull());
    // The panel follows the palette of the window it opens in (the app's theme sets it).
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, QColor(0x1C, 0x1C, 0x1E));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x2C, 0x2C, 0x2E));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x2C, 0x2C, 0x2E));
    dark.setColor(QPalette::ButtonText, Qt::white);
    window.setPalette(dark);
    EXPECT_FALSE(testsupport::writeSnapshot(&window, "platform_share_panel_dark", QSize(800, 600)).isNull());
    panel()->dismiss();
    ASSERT_TRUE(testsupport::waitUntil([&] { return pending->value.has_value(); }));
}

TEST(PlatformStandIns, ShareWithoutAWindowIsUnavailable)
{
    WInWindowShareSheet sheet;
    const WShareResult result = testsupport::await(sheet.share(WShareRequest { .text = QString("x") }));
    EXPECT_EQ(result.status, WShareStatus::unavailable);
}

TEST(PlatformStandIns, GallerySaverCopiesIntoPicturesOrMoviesUnderAFreeName)
{
    QTemporaryDir source;
    writeFile(source.filePath("shot.png"), "png");
    writeFile(source.filePath("clip.mp4"), "mp4");
    QFile::setPermissions(source.filePath("shot.png"), QFile::ReadOwner | QFile::WriteOwner);
    const UmaskInForce umask(027);
    WFolderGallerySaver saver;

    const QVariantMap first = testsupport::await(saver.save(source.filePath("shot.png"), {})).toMap();
    const QVariantMap second = testsupport::await(saver.save(source.filePath("shot.png"), {})).toMap();
    const QVariantMap video = testsupport::await(saver.save(source.filePath("clip.mp4"), {})).toMap();
    const QVariantMap missing = testsupport::await(saver.save(source.filePath("none.png"), {})).toMap();

    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    EXPECT_TRUE(first["isSuccess"].toBool());
    EXPECT_EQ(first["filePath"].toString(), QDir(pictures).filePath("shot.png"));
    // 0666 without the bits of 027 is 0640, though the source is 0600.
    EXPECT_EQ(modeOf(first["filePath"].toString()), 0640);
    EXPECT_EQ(second["filePath"].toString(), QDir(pictures).filePath("shot (1).png"));
    EXPECT_EQ(video["filePath"].toString(), QDir(movies).filePath("clip.mp4"));
    EXPECT_FALSE(missing["isSuccess"].toBool());
    EXPECT_FALSE(missing["errorMessage"].toString().isEmpty());
    // The copies lie outside the temporary directory, so nothing else removes them; one left
    // behind would turn the exact names expected above into numbered ones on the next run.
    QFile::remove(first["filePath"].toString());
    QFile::remove(second["filePath"].toString());
    QFile::remove(video["filePath"].toString());

    // A name is the saved copy's, its separators made harmless; one that names nothing is ignored.
    const QVariantMap named = testsupport::await(saver.save(source.filePath("clip.mp4"), "Biology - Week 1/2")).toMap();
    // The slash of "1/2" becomes "_" and the extension comes from the source.
    EXPECT_EQ(named["filePath"].toString(), QDir(movies).filePath("Biology - Week 1_2.mp4"));
    // Without its blanks this is "..", a folder reference and no name, so clip.mp4 is used; that
    // name is free since the first video was removed.
    const QVariantMap dots = testsupport::await(saver.save(source.filePath("clip.mp4"), " .. ")).toMap();
    EXPECT_EQ(dots["filePath"].toString(), QDir(movies).filePath("clip.mp4"));
    QFile::remove(named["filePath"].toString());
    QFile::remove(dots["filePath"].toString());
}

TEST(PlatformStandIns, UrlLauncherOpensThroughDesktopServicesButNoWebAddressAsNonBrowserApp)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QDesktopServices::setUrlHandler("zoommtg", &catcher, "open");
    WDesktopUrlLauncher launcher;

    EXPECT_TRUE(testsupport::await(launcher.launch(QUrl("https://example.org/a"), WLaunchMode::externalApplication)));
    // Refused without a call to the handler, as the list below lacks /b; the same mode lets
    // zoommtg through, so the scheme decides.
    EXPECT_FALSE(
        testsupport::await(launcher.launch(QUrl("https://example.org/b"), WLaunchMode::externalNonBrowserApplication)));
    EXPECT_TRUE(
        testsupport::await(launcher.launch(QUrl("zoommtg://join"), WLaunchMode::externalNonBrowserApplication)));
    EXPECT_FALSE(launcher.canLaunch(QUrl("no scheme")));
    EXPECT_EQ(catcher.urls, (QList<QUrl> { QUrl("https://example.org/a"), QUrl("zoommtg://join") }));
    // The handlers point to catcher, a local, and must be gone before it is destroyed.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("zoommtg");
}

// The desktop's opener reports success for a "mailto:" address with no mail application to take
// it: such an address opens only when the desktop names one, so the caller can say so.
TEST(PlatformStandIns, AMailAddressOpensOnlyWhenTheDesktopHasAMailApplication)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("mailto", &catcher, "open");
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    for (const bool hasMailApp : { false, true }) {
        SCOPED_TRACE(hasMailApp ? "mail app" : "none");
        catcher.urls.clear();
        QStringList asked;
        // Answers whether the desktop has a mail application and records each scheme asked about.
        // asked is captured by reference and so is declared before the launcher.
        WDesktopUrlLauncher launcher([&asked, hasMailApp](QString scheme) -> QCoro::Task<bool> {
            asked << scheme;
            co_return hasMailApp;
        });
        EXPECT_EQ(testsupport::await(launcher.launch(QUrl("mailto:?subject=Plan"), WLaunchMode::platformDefault)),
            hasMailApp);
        EXPECT_TRUE(testsupport::await(launcher.launch(QUrl("https://example.org/a"), WLaunchMode::platformDefault)));
        EXPECT_EQ(asked, QStringList { "mailto" }) << "only mail addresses ask";
        QList<QUrl> opened { QUrl("https://example.org/a") };
        if (hasMailApp)
            opened.prepend(QUrl("mailto:?subject=Plan"));
        EXPECT_EQ(catcher.urls, opened);
    }
    QDesktopServices::unsetUrlHandler("mailto");
    QDesktopServices::unsetUrlHandler("https");
}

TEST(PlatformStandIns, NoMailComposerNoCameraNoReviewPrompt)
{
    // compose returns a void task, and Pending cannot hold a void value, so it is wrapped in a
    // task that returns bool. The composer lives in that coroutine's frame for as long as it is
    // awaited.
    auto mail = start([]() -> QCoro::Task<bool> {
        WUnavailableMailComposer composer;
        QCoro::Task<void> compose = composer.compose(WMail { .body = "<b>x</b>", .isHtml = true });
        co_await compose;
        co_return true;
    }());
    auto photo = start(WFileDialogMediaPicker().takePhoto());
    ASSERT_TRUE(testsupport::waitUntil([&] { return mail->failed && photo->failed; }));
    EXPECT_EQ(mail->code, "not_available");
    EXPECT_EQ(photo->code, "camera_unavailable");
    EXPECT_FALSE(testsupport::await(WUnavailableReviewService().isAvailable()));
}

TEST(PlatformStandIns, ServicesAreReplaceableAndReset)
{
    auto fake = std::make_shared<WFakeReviewService>();
    WPlatformServices::setReviewService(fake);
    EXPECT_EQ(WPlatformServices::reviewService().get(), fake.get());
    WPlatformServices::reset();
    // fake is still held here, so the new service cannot happen to get its address and the
    // comparison is meaningful.
    EXPECT_NE(WPlatformServices::reviewService().get(), fake.get());
    EXPECT_NE(dynamic_cast<WUnavailableReviewService*>(WPlatformServices::reviewService().get()), nullptr);
}

#include "platform_services_test.moc"

TEST(PlatformStandIns, FilePickerFiltersByExtensionAndAnswersTheChosenFile)
{
    EXPECT_EQ(WFileDialogMediaPicker::fileFilter({ QStringLiteral("pdf"), QStringLiteral("PDF") }),
        QStringLiteral("Files (*.pdf *.PDF)"));
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("a.pdf"));
    QFile(chosen).open(QIODevice::WriteOnly);
    for (const bool pick : { true, false }) {
        WFileDialogMediaPicker picker;
        auto answer = testsupport::watch(picker.pickFile({ QStringLiteral("pdf") }));
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                // The dialog is looked up among the top-level widgets, as the test holds no parent
                // to search. The visibility check passes over a dialog from the previous pass that
                // is closed but not yet deleted.
                if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible())
                    dialog = found;
            }
            return dialog != nullptr;
        }));
        EXPECT_EQ(dialog->nameFilters(), QStringList { QStringLiteral("Files (*.pdf)") });
        if (pick) {
            // The signal is emitted by hand in place of a user's choice. Closing a still visible
            // QDialog rejects it, so the picker can see a selection and then a rejection, and the
            // selection has to stand.
            emit dialog->filesSelected({ chosen });
            dialog->close();
        } else {
            dialog->reject();
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return answer->done; }));
        // The outer optional says the task has answered; the inner one is empty when the user
        // cancelled.
        ASSERT_TRUE(answer->value);
        EXPECT_EQ(*answer->value, pick ? std::optional<QString>(chosen) : std::nullopt);
    }
}

// A picker opens where the user last picked a file; before that in the kind's standard folder when it
// exists, else in the home folder: never in the process's working directory.
TEST(PlatformStandIns, FilePickerOpensInTheLastFolderElseTheStandardOneElseHome)
{
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    // Has to come before documents is worked out, which depends on HOME.
    qputenv("HOME", home.path().toUtf8());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const auto openDialog = [](WFileDialogMediaPicker& picker) {
        auto answer = testsupport::watch(picker.pickFile({ QStringLiteral("pdf") }));
        QFileDialog* dialog = nullptr;
        testsupport::waitUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible())
                    dialog = found;
            }
            return dialog != nullptr;
        });
        return std::make_pair(answer, dialog);
    };
    // Resolves links, as a temporary directory can be reached by more than one path. The result is
    // empty for a path that does not exist, so the folders compared must exist.
    const auto canonical = [](const QString& path) { return QFileInfo(path).canonicalFilePath(); };

    WFileDialogMediaPicker picker;
    ASSERT_FALSE(QFileInfo(documents).isDir());
    auto [first, dialog] = openDialog(picker);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(canonical(dialog->directory().absolutePath()), canonical(home.path())) << "no Documents: home";
    QDir(home.path()).mkpath(QStringLiteral("talks"));
    const QString chosen = QDir(home.path()).filePath(QStringLiteral("talks/a.pdf"));
    QFile(chosen).open(QIODevice::WriteOnly);
    emit dialog->filesSelected({ chosen });
    dialog->close();
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->done; }));

    auto [second, again] = openDialog(picker);
    ASSERT_TRUE(again);
    EXPECT_EQ(canonical(again->directory().absolutePath()), canonical(home.filePath(QStringLiteral("talks"))));
    again->reject();
    ASSERT_TRUE(testsupport::waitUntil([&] { return second->done; }));

    // Without a last folder (another picker) an existing Documents folder is the start.
    QDir().mkpath(documents);
    // talks still exists, but the last folder belongs to the picker that was used, so this one
    // starts without it.
    WFileDialogMediaPicker fresh;
    auto [third, standard] = openDialog(fresh);
    ASSERT_TRUE(standard);
    EXPECT_EQ(canonical(standard->directory().absolutePath()), canonical(documents));
    standard->reject();
    ASSERT_TRUE(testsupport::waitUntil([&] { return third->done; }));

    // With no standard folder given either, home is the last choice.
    EXPECT_EQ(WFileDialogMediaPicker::startFolder(home.filePath(QStringLiteral("gone")), QString()), home.path())
        << "a last folder that was removed is not used";
    qputenv("HOME", savedHome);
}
