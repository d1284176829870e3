// Uploads to "/zub_gcp_upload" (the form's fields, the file name, the user's folder, temporary
// files) and text reads of stored objects with their content cache, against the stand-in server.
#include "data/net/signed_url/upload_apis.h"
#include "kit/w_path_utils.h"

#include "rest_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace resttest;

namespace {

// Gives each test its own upload client and an empty scratch directory. The app's directories are
// pointed at that scratch directory, so a test can detect temporary files left by an upload simply
// by listing it.
class UploadApisTest : public RestFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, and the directory is checked before its path is used. A
        // fatal failure here makes the test framework skip the test body.
        RestFixture::SetUp();
        ASSERT_TRUE(tmp.isValid());
        WPathUtils::instance().setDirectoriesForTesting(tmp.path(), tmp.path());
    }

    QStringList leftovers() const { return QDir(tmp.path()).entryList(QDir::Files | QDir::NoDotAndDotDot); }

    // The form's part names, sorted: their order is the transport's.
    static QStringList partNames(const LoggedRequest& logged)
    {
        QStringList names;
        for (const auto& part : logged.parts)
            names << part.name;
        names.sort();
        return names;
    }

    const QString path = QStringLiteral("/rest/zub_gcp_upload");
    QTemporaryDir tmp;
    // Declared after tmp and so destroyed before it, while the scratch directory still exists.
    UploadApis apis { SignedUrlSettings {}, {} };
};

TEST_F(UploadApisTest, BytesGoAsAFormWithALowerCaseExtensionAndLeaveNoFile)
{
    mountUser(QStringLiteral("user-abcdefghij"));
    const QString storageId = m_users->storageId();
    std::vector<std::pair<qint64, qint64>> progress;
    UploadOptions options;
    options.bytes = QByteArray("%PDF-1.4 stand-in");
    // The callback writes to a local by reference, so the upload must be awaited before this
    // function ends.
    options.onSendProgress = [&](qint64 sent, qint64 total) { progress.emplace_back(sent, total); };
    const WImageModel image
        = testsupport::await(apis.upload(QStringLiteral("/Users/me/Docs/Report.PDF"), "source/pdf2", options));

    const LoggedRequest sent = server.last(path, QStringLiteral("POST"));
    EXPECT_EQ(partNames(sent), (QStringList { "app", "file", "prefix" }));
    // Only the extension is lowered: Report.PDF is sent as Report.pdf, with the folders of the
    // given path stripped.
    EXPECT_EQ(sent.part("file")->fileName, "Report.pdf");
    EXPECT_EQ(sent.part("file")->data, "%PDF-1.4 stand-in");
    EXPECT_EQ(QString::fromUtf8(sent.part("prefix")->data), storageId + "/source/pdf2");
    EXPECT_EQ(sent.part("app")->data, "zub");
    EXPECT_TRUE(sent.query.isEmpty()) << "a form carries no common fields";
    ASSERT_TRUE(image.key);
    // Just the start of the key is compared, because the stored name goes on after "Report_" with
    // a part the test does not fix.
    EXPECT_TRUE(image.key->startsWith(storageId + "/source/pdf2/Report_")) << image.key->toStdString();
    EXPECT_TRUE(image.url && image.url->endsWith(*image.key));
    EXPECT_EQ(server.object(*image.key), QByteArray("%PDF-1.4 stand-in"));
    EXPECT_FALSE(progress.empty());
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(",").toStdString();
}

TEST_F(UploadApisTest, AFailedUploadLeavesNoTemporaryFile)
{
    server.script(path, Scripted::http(500));
    UploadOptions options;
    options.bytes = QByteArray("x");
    options.addUserNamespace = false;
    options.maxRetry = 1;
    EXPECT_TRUE(fails(apis.upload(QStringLiteral("image.JPEG"), "source/image", options)));
    // maxRetry counts repeats, not tries: 1 allows one more request after the first, so two
    // arrive.
    EXPECT_EQ(server.count(path), 2);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(",").toStdString();
}

TEST_F(UploadApisTest, PrefixRandomNameAndMissingContent)
{
    mountUser(QStringLiteral("user-abcdefghij"));
    const QString storageId = m_users->storageId();

    // A prefix already under the user's folder is not doubled; random off keeps the name.
    UploadOptions options;
    options.bytes = QByteArray("{}");
    options.randomName = false;
    const WImageModel image
        = testsupport::await(apis.upload(QStringLiteral("share-1.json"), storageId + "/source/text", options));
    const LoggedRequest sent = server.last(path);
    EXPECT_EQ(QString::fromUtf8(sent.part("prefix")->data), storageId + "/source/text");
    // The random part is sent only when the option is off; the earlier upload with default options
    // had three parts.
    EXPECT_EQ(partNames(sent), (QStringList { "app", "file", "prefix", "random" }));
    EXPECT_EQ(sent.part("random")->data, "false");
    // With random naming off the key is exactly prefix, slash and file name, so it can be compared
    // whole.
    EXPECT_EQ(image.key, storageId + "/source/text/share-1.json");

    // Without the user's folder the prefix goes as given.
    options.addUserNamespace = false;
    // Reuses the same options, so random naming is still off for this upload.
    testsupport::await(apis.upload(QStringLiteral("t.json"), "app/web/link_transcript_sync", options));
    EXPECT_EQ(server.last(path).part("prefix")->data, "app/web/link_transcript_sync");

    const WException missing = exceptionOf(apis.upload(QStringLiteral("a.txt"), "source/text", UploadOptions {}));
    EXPECT_EQ(missing.type, "error");
    EXPECT_EQ(missing.message, "file or bytes must be provided");
    // Still the two uploads above: the call without file or bytes fails before any request is
    // sent.
    EXPECT_EQ(server.count(path), 2);
}

TEST_F(UploadApisTest, TheUsersFolderNeedsACurrentUserHolder)
{
    UploadOptions options;
    options.bytes = QByteArray("x");
    // No user is mounted in this test, and the default options ask for the user's folder. The
    // upload must fail instead of sending a prefix without it, hence the count of 0.
    EXPECT_TRUE(fails(apis.upload(QStringLiteral("a.txt"), "source/text", options)));
    EXPECT_EQ(server.count(path), 0);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(UploadApisTest, AFileOnDiskIsSentAndKept)
{
    // A separate directory, so the caller's file is not mixed up with the scratch files.
    QTemporaryDir own;
    const QString file = own.filePath(QStringLiteral("Voice.M4A"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("audio bytes");
    // Closing flushes the written bytes to disk before the upload reads the file.
    out.close();
    UploadOptions options;
    options.file = file;
    options.bytes = QByteArray("ignored"); // the file wins
    options.addUserNamespace = false;
    testsupport::await(apis.upload(file, "source/audio", options));
    const LoggedRequest sent = server.last(path);
    EXPECT_EQ(sent.part("file")->fileName, "Voice.m4a");
    EXPECT_EQ(sent.part("file")->data, "audio bytes");
    // Cleaning up after an upload must not reach a file that the caller supplied.
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(UploadApisTest, TextBodiesAreKeptAndBytesAreNot)
{
    server.putObject(QStringLiteral("u1/transcript.json"), QByteArray("{\"a\":\"é\"}"));
    // The length 9 is the four escaped bytes plus the five characters of " jpeg".
    server.putObject(QStringLiteral("u1/cover.jpeg"), QByteArray("\xff\xd8\xff\xe0 jpeg", 9));
    const QString text = server.baseUrl() + "/files/u1/transcript.json";
    const QString bytes = server.baseUrl() + "/files/u1/cover.jpeg";

    EXPECT_EQ(testsupport::await(apis.get(text)), QByteArray("{\"a\":\"é\"}"));
    EXPECT_EQ(testsupport::await(apis.get(text)), QByteArray("{\"a\":\"é\"}"));
    // Two reads but one request: the second was answered from the cache.
    EXPECT_EQ(server.count(QStringLiteral("/files/u1/transcript.json")), 1);
    // Passing false skips the cached text and asks the server again, which raises the count to 2.
    testsupport::await(apis.get(text, false));
    EXPECT_EQ(server.count(QStringLiteral("/files/u1/transcript.json")), 2);

    testsupport::await(apis.get(bytes));
    testsupport::await(apis.get(bytes));
    // Both reads reach the server, since this body is not kept.
    EXPECT_EQ(server.count(QStringLiteral("/files/u1/cover.jpeg")), 2);

    // A failed read caches nothing.
    const QString missing = server.baseUrl() + "/files/u1/none.txt";
    EXPECT_TRUE(fails(apis.get(missing)));
    // The object appears only after the failed read, so a remembered failure would hide it from
    // the next call.
    server.putObject(QStringLiteral("u1/none.txt"), QByteArray("now"));
    EXPECT_EQ(testsupport::await(apis.get(missing)), QByteArray("now"));
}

} // namespace
