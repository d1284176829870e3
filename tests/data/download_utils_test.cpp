/*
 * Checks how downloads choose a file name, show progress, get cancelled and clean up, using a
 * local server in place of the real hosts. Two table tests cover the pure string work on links and
 * headers, while the fixture runs whole transfers through a page dialog or through the loading
 * overlay. Each transfer is started first, then the dialog or overlay is inspected or clicked, and
 * only then is the event loop run until the watched result is done. The Drive base address lives
 * in a shared singleton, so the fixture puts the public one back for the table tests.
 */
#include "data/net/download/download_utils.h"
#include "data/net/download/google_drive_utils.h"
#include "kit/ui/w_custom_loading.h"
#include "kit/ui/w_loading_dialog.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_custom_asset_loader.h"
#include "kit/w_i18n.h"
#include "stand_in_server.h"

#include "kit/async/spawn.h"
#include "support/task_outcome.h"
#include "support/theme_in_force.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::watch;

// Builds the widget tree that both kinds of progress display need: an overlay host around a
// navigator around a plain page.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WCustomAssetLoader::setAssetRootForTesting(QStringLiteral(":/"));
        WI18n::instance().resetForTesting();
        // Blocks until the locale is loaded, so that no test starts with its texts still pending.
        QCoro::waitFor(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
        WNavigator::setAnimationsEnabled(false);
        ASSERT_TRUE(server.start());
        page = new QLabel("page");
        navigator = new WNavigator(page);
        root = new WLoadingOverlayHost(navigator);
        root->resize(800, 600);
        root->show();
        // From here on links on the local server count as Drive links and public ones do not.
        // TearDown must undo this, as the link table expects the public address.
        GoogleDriveUtils::instance().setDriveBaseUrl(server.baseUrl());
    }
    void TearDown() override
    {
        // The overlay is reached through a singleton, so it is dismissed while the host widget it
        // belongs to still exists.
        WLoadingUtils::dismiss();
        delete root;
        GoogleDriveUtils::instance().setDriveBaseUrl("https://drive.google.com");
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    WCustomLoading* overlayContent() const
    {
        // Null while no overlay is up, which lets callers tell "not shown" from "shown without a
        // progress bar".
        QWidget* panel = WLoadingOverlay::instance().panel();
        return panel ? panel->findChild<WCustomLoading*>() : nullptr;
    }
    LoadingDialog* dialog() const
    {
        WRoute* top = navigator->currentRoute();
        // The cast also covers the bare page: it is a QLabel, so the result is null when no dialog
        // lies on top.
        return top ? qobject_cast<LoadingDialog*>(top->view()) : nullptr;
    }
    QString url(const QString& key) const { return server.baseUrl() + "/files/" + key; }

    testserver::StandInServer server;
    QTemporaryDir folder;
    QLabel* page = nullptr;
    WNavigator* navigator = nullptr;
    QWidget* root = nullptr;
    testsupport::ThemeInForce theme;
};

} // namespace

TEST(GoogleDriveLinks, RewritingTable)
{
    GoogleDriveUtils& drive = GoogleDriveUtils::instance();
    struct Case {
        QString link;
        bool isDrive;
        std::optional<QString> id;
        QString fetched;
    };
    // An id comes from the text after "/d/", in either letter case, and turns into a
    // "uc?export=download" link. Links without such an id stay as they are, and so does
    // "/file/d/abc/download", although its id is found. The last row shows that the rewriting
    // looks only at the id and not at the host: example.org is no Drive link, yet it is rewritten.
    const Case cases[] = {
        { "https://drive.google.com/file/d/1AbC_x-9/view?usp=sharing", true, QString("1AbC_x-9"),
            "https://drive.google.com/uc?export=download&id=1AbC_x-9" },
        { "https://drive.google.com/FILE/D/Xyz/edit", true, QString("Xyz"),
            "https://drive.google.com/uc?export=download&id=Xyz" },
        { "https://drive.google.com/uc?export=download&id=abc", true, std::nullopt,
            "https://drive.google.com/uc?export=download&id=abc" },
        { "https://drive.google.com/file/d/abc/download", true, QString("abc"),
            "https://drive.google.com/file/d/abc/download" },
        { "https://drive.google.com/open?id=abc", true, std::nullopt, "https://drive.google.com/open?id=abc" },
        { "https://example.org/d/abc", false, QString("abc"), "https://drive.google.com/uc?export=download&id=abc" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        EXPECT_EQ(drive.isGoogleDrive(c.link), c.isDrive);
        EXPECT_EQ(GoogleDriveUtils::extractGoogleDriveFileId(c.link), c.id);
        EXPECT_EQ(drive.directDownloadUrl(c.link), c.fetched);
    }
}

TEST(GoogleDriveLinks, ContentDispositionTable)
{
    // Imitates a header whose UTF-8 bytes were read as Latin-1: "é" arrives as the two characters
    // 0xC3 0xA9 and has to be joined again.
    const QString utf8AsLatin1 = QString::fromLatin1(QString("Résumé.pdf").toUtf8());
    struct Case {
        QString header;
        std::optional<QString> name;
    };
    // The plain filename wins over filename*, which alone gives no name. A single 0xE9 is not
    // valid UTF-8, so that text must stay unchanged. Only the last path part survives, with
    // slashes and backslashes both taken as separators: "../../etc/passwd" gives "passwd", while
    // ".." leaves nothing usable. Control characters are dropped from the name.
    const Case cases[] = {
        { "attachment; filename=\"my report.pdf\"; filename*=UTF-8''other.pdf", QString("my report.pdf") },
        { "attachment; filename=plain.txt", QString("plain.txt") },
        { "attachment; filename*=UTF-8''only-star.pdf", std::nullopt },
        { "inline", std::nullopt },
        { "attachment; filename=\"" + utf8AsLatin1 + "\"", QString("Résumé.pdf") },
        { QString("attachment; filename=\"caf") + QChar(0xE9) + "\"", QString("caf") + QChar(0xE9) },
        { "attachment; filename=\"a=b.pdf\"", QString("a=b.pdf") },
        { "attachment; filename=\"../../etc/passwd\"", QString("passwd") },
        { "attachment; filename=\"..\\\\evil.exe\"", QString("evil.exe") },
        { "attachment; filename=\"..\"", std::nullopt },
        { QString("attachment; filename=\"bad") + QChar(0x07) + "name.txt\"", QString("badname.txt") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.toStdString());
        EXPECT_EQ(GoogleDriveUtils::fileNameFromContentDisposition(c.header), c.name);
    }
}

TEST_F(DownloadTest, DriveDownloadNamesTheFileFromTheAnswer)
{
    server.putObject("KeyA1", "drive bytes", "application/pdf", "Résumé final.pdf");
    QString offered;
    // The callback receives the name found in the answer and returns the full target path, which
    // the task later hands back as its value.
    auto result = watch(GoogleDriveUtils::instance().download(server.baseUrl() + "/file/d/KeyA1/view?usp=sharing",
        [&](const QString& name, const GoogleDriveUtils::Headers& headers) {
            offered = name;
            EXPECT_TRUE(headers.contains("content-disposition"));
            return QDir(folder.path()).filePath(name);
        }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return result->done; }));
    ASSERT_FALSE(result->error) << result->error->message.toStdString();
    EXPECT_EQ(offered, "Résumé final.pdf");
    EXPECT_EQ(*result->value, QDir(folder.path()).filePath("Résumé final.pdf"));
    QFile file(*result->value);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "drive bytes");
    // Requests on "/uc" prove that the "/file/d/KeyA1/view" link was rewritten, and the counts
    // that neither the HEAD nor the GET was repeated.
    EXPECT_EQ(server.count("/uc", "HEAD"), 1);
    EXPECT_EQ(server.count("/uc", "GET"), 1);

    // With the local base in force this host is not Drive, so the call fails before a target path
    // is needed and an empty callback will do.
    auto invalid = watch(GoogleDriveUtils::instance().download("https://example.org/x", {}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return invalid->done; }));
    EXPECT_EQ(invalid->error->message, "invalid url");
}

TEST_F(DownloadTest, PageDownloadWritesTheFileAndClosesItsDialog)
{
    server.putObject("big.bin", QByteArray(200'000, 'b'));
    const QString target = folder.filePath("big.bin");
    auto result = watch(DownloadUtils::instance().downloadFromUrl(page, target, url("big.bin")));
    // Checked before the event loop runs again, so the dialog has to open within the call itself.
    ASSERT_NE(dialog(), nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return result->done; }));
    EXPECT_FALSE(result->error);
    EXPECT_EQ(QFileInfo(target).size(), 200'000);
    // Waited for separately, because the result may be done before the dialog has left the stack.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !navigator->canPop(); }));
    EXPECT_FALSE(QFile::exists(WFileDownload::partialPath(target)));
}

TEST_F(DownloadTest, CancellingThePageDialogLeavesNoFileAndFailsCancelled)
{
    server.putObject("slow.bin", QByteArray(1000, 's'));
    // Three seconds without an answer keep the transfer pending, so the click surely lands before
    // it can finish.
    server.script("/files/slow.bin", testserver::Scripted::delay(3000));
    const QString target = folder.filePath("slow.bin");
    auto result = watch(DownloadUtils::instance().downloadFromUrl(page, target, url("slow.bin")));
    ASSERT_NE(dialog(), nullptr);
    dialog()->cancelButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return result->done; }));
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->type, "cancelled");
    // No extra wait here: by the time the cancelled result arrives, the dialog must already be
    // gone.
    EXPECT_FALSE(navigator->canPop());
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(WFileDownload::partialPath(target)));
}

TEST_F(DownloadTest, CancellingTheOverlayLeavesNoFileAndFailsCancelled)
{
    server.putObject("slow2.bin", QByteArray(1000, 's'));
    server.script("/files/slow2.bin", testserver::Scripted::delay(3000));
    const QString target = folder.filePath("slow2.bin");
    // Takes no page, so progress and the cancel button appear in the overlay instead of a dialog.
    auto result = watch(DownloadUtils::instance().downloadFromUrlWithoutContext(target, url("slow2.bin")));
    ASSERT_NE(overlayContent(), nullptr);
    ASSERT_TRUE(overlayContent()->isCancelOffered());
    overlayContent()->cancelButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return result->done; }));
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->type, "cancelled");
    // Polled rather than checked once, since the partial file may still exist for a moment after
    // the result is done.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(WFileDownload::partialPath(target)); }));
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(DownloadTest, FailedTransferPassesTheErrorOnAndDeletesThePartialFile)
{
    server.putObject("cut.bin", QByteArray(100'000, 'c'));
    // The connection drops after part of the body, so the failure comes when data may already have
    // been written to the partial path.
    server.script("/files/cut.bin", testserver::Scripted::closeMidBody());
    const QString target = folder.filePath("cut.bin");
    auto result = watch(DownloadUtils::instance().downloadFromUrlWithoutContext(target, url("cut.bin")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return result->done; }));
    // Only the fact of failing is checked, not its type or message.
    EXPECT_TRUE(result->failure);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(WFileDownload::partialPath(target)));
    EXPECT_FALSE(WLoadingUtils::isShowing());
}

TEST_F(DownloadTest, ImagesComeInOrderWithProgressBeforeEachTransfer)
{
    // An empty list is a success with an empty value, not an error.
    auto empty = watch(DownloadUtils::instance().downloadImages({}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return empty->done; }));
    EXPECT_TRUE(empty->value->isEmpty());

    QList<double> seen;
    for (const QString key : { "i1", "i2", "i3" }) {
        server.putObject(key, key.toUtf8());
        // The handler runs as the request arrives and so samples the bar before that image is
        // sent; -1 marks a missing overlay or bar. The key is captured by value because the loop
        // variable is gone by then.
        server.setHandler("GET", "/files/" + key, [this, &seen, key](const testserver::LoggedRequest&) {
            seen << (overlayContent() && overlayContent()->progressBar() ? overlayContent()->progressBar()->value()
                                                                         : -1);
            return testserver::Reply::raw(key.toUtf8(), "image/png");
        });
    }
    auto images = watch(DownloadUtils::instance().downloadImages({ url("i1"), url("i2"), url("i3") }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return images->done; }));
    ASSERT_FALSE(images->error);
    EXPECT_EQ(*images->value, (QList<QByteArray> { "i1", "i2", "i3" }));
    ASSERT_EQ(seen.size(), 3);
    // Progress is (index + 1) / count, set before the transfer: the first of three images shows
    // 1/3, and the last already shows 1.0 while it is still to be fetched.
    EXPECT_NEAR(seen[0], 1.0 / 3, 1e-9);
    EXPECT_NEAR(seen[1], 2.0 / 3, 1e-9);
    EXPECT_NEAR(seen[2], 1.0, 1e-9);

    // One missing image fails the whole list, with no partial value. This comes after the checks
    // on "seen", because its requests use the same handlers and would append to that list.
    auto failing = watch(DownloadUtils::instance().downloadImages({ url("i1"), url("missing"), url("i3") }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return failing->done; }));
    EXPECT_FALSE(failing->value.has_value());
}
