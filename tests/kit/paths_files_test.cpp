#include "async_test_wait.h"

#include "kit/w_day_utils.h"
#include "kit/w_exception.h"
#include "kit/w_file_utils.h"
#include "kit/w_path_utils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

void touch(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
}

} // namespace

TEST(PathNames, ExtensionsAndNames)
{
    const struct {
        const char* input;
        const char* extension;
        const char* withoutExtension;
        const char* name;
    } cases[] = {
        { "https://cdn.example.com/a/audio.MP3?sig=x.y", "mp3", "audio", "audio.mp3" },
        { "/home/me/notes.txt.txt", "txt", "notes", "notes.txt" },
        { "/home/me/README", "", "README", "README." },
        { "/home/me/.bashrc", "", ".bashrc", ".bashrc." },
        { "report.PDF", "pdf", "report", "report.pdf" },
        { "a.b/c", "", "c", "c." },
        { "dir/file.tar.gz", "gz", "file.tar", "file.tar.gz" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WPathUtils::getFileExtension(c.input), c.extension) << c.input;
        EXPECT_EQ(WPathUtils::getFileNameWithoutExtension(c.input), c.withoutExtension) << c.input;
        EXPECT_EQ(WPathUtils::getFileName(c.input), c.name) << c.input;
    }
}

TEST(PathNames, NormalizeOutsideNames)
{
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        { "Meeting: notes?.txt", "Meeting_ notes_.txt" },
        { "a*b\"c<d>e|f.pdf", "a_b_c_d_e_f.pdf" },
        { "My%20Report%C3%A9.pdf", "My Reporté.pdf" },
        { "folder%2Fsub%2Fclip.m4a", "clip.m4a" },
        { "..%2F..%2Fetc%2Fpasswd", "passwd." },
        { "100%.txt", "100%.txt" },
        { QString::fromLatin1("caf\xC3\xA9.txt"), QStringLiteral("café.txt") },
        { "  spaced name  .doc", "spaced name.doc" },
        // Names that would point at a folder are refused.
        { "", "" },
        { ".", "" },
        { "..", "" },
        { "%2E%2E", "" },
        { "name%2F", "name." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WPathUtils::normalizeFileName(c.input), c.expected) << c.input.toStdString();
}

// Names the file system could not take: a NUL would cut the name short, and more than 255 bytes
// cannot be created at all. Each result must be creatable as it is.
TEST(PathNames, NormalizedNamesCanBeCreated)
{
    const QString cjk = QString(300, QChar(0x6587)); // 900 bytes of UTF-8
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const struct {
        const char* name;
        QString input;
        QString expected;
    } cases[] = {
        { "raw NUL", QStringLiteral("report") + QChar(0) + QStringLiteral(".pdf"), "report_.pdf" },
        { "escaped NUL", "report%00.pdf", "report_.pdf" },
        { "NUL in the extension", QStringLiteral("report.p") + QChar(0) + QStringLiteral("df"), "report.p_df" },
        { "300 characters", QString(300, 'a') + ".pdf", QString(251, 'a') + ".pdf" },
        { "10,000 characters", QString(10000, 'b') + ".txt", QString(251, 'b') + ".txt" },
        { "900 bytes of CJK", cjk + ".pdf", QString(83, QChar(0x6587)) + ".pdf" },
        { "no extension", QString(300, 'c'), QString(254, 'c') + "." },
        { "joined emoji are not split", QString(246, 'd') + family + ".md", QString(246, 'd') + ".md" },
    };
    QTemporaryDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString normalized = WPathUtils::normalizeFileName(c.input);
        EXPECT_EQ(normalized, c.expected);
        EXPECT_LE(normalized.toUtf8().size(), 255);
        EXPECT_FALSE(normalized.contains(QChar(0)));
        QFile file(folder.filePath(normalized));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
        file.close();
        EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).contains(normalized));
        file.remove();
    }
    // A name that fits is left alone; an "extension" too long to keep is cut with the rest.
    EXPECT_EQ(WPathUtils::shortenFileName("short.pdf"), "short.pdf");
    EXPECT_EQ(WPathUtils::shortenFileName("a." + QString(300, 'e')), "a." + QString(253, 'e'));
}

TEST(PathNames, FileInFolderKeepsOutsideNamesInside)
{
    EXPECT_EQ(WPathUtils::fileInFolder("/data/docs", "a.txt"), "/data/docs/a.txt");
    for (const QString& bad : { QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x"),
             QStringLiteral("a/b"), QStringLiteral("a") + QChar(0) }) {
        EXPECT_THROW(WPathUtils::fileInFolder("/data/docs", bad), WException) << bad.toStdString();
    }
}

TEST(PathUtils, DirectoriesAndTemporaryFiles)
{
    WPathUtils& paths = WPathUtils::instance();
    QCoro::waitFor(paths.init());
    const QString documents = paths.applicationDirectoryPath();
    EXPECT_EQ(documents, QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath("documents"));
    EXPECT_TRUE(QFileInfo(documents).isDir());
    EXPECT_TRUE(QFileInfo(paths.temporaryDirectoryPath()).isDir());
    EXPECT_TRUE(paths.temporaryDirectoryPath().endsWith("/OstrelTest"));

    WDayUtils::setClockForTesting([] { return qint64(1700000000123); });
    const QString tmp = paths.getTmpFilePath("m4a");
    WDayUtils::setClockForTesting({});
    EXPECT_EQ(QFileInfo(tmp).absolutePath(), paths.temporaryDirectoryPath());
    EXPECT_TRUE(QRegularExpression("^1700000000123_[A-Za-z0-9]{6}\\.m4a$").match(QFileInfo(tmp).fileName()).hasMatch())
        << tmp.toStdString();
    EXPECT_NE(paths.getTmpFilePath("m4a"), paths.getTmpFilePath("m4a"));
}

TEST(PathUtils, UserNamespaceFolder)
{
    WPathUtils& paths = WPathUtils::instance();
    QCoro::waitFor(paths.init());
    const QString documents = paths.applicationDirectoryPath();
    QString loginId;
    paths.setLoginIdSource([&loginId] { return loginId; });

    EXPECT_EQ(paths.applicationDirectoryWithUserNamespace(), documents);
    loginId = "zub.1234-abcd.ef9";
    EXPECT_EQ(paths.applicationDirectoryWithUserNamespace(), documents + "/abcd_ef9");
    loginId = "u42";
    EXPECT_EQ(paths.applicationDirectoryWithUserNamespace(), documents + "/u42");
    loginId = "../../..";
    EXPECT_EQ(paths.applicationDirectoryWithUserNamespace(), documents + "/________");
    paths.setLoginIdSource({});
    EXPECT_EQ(paths.applicationDirectoryWithUserNamespace(), documents);
}

TEST(FileExtensions, EnsureAndSafeDelete)
{
    QTemporaryDir root;
    const QString nested = root.filePath("a/b/c");
    QCoro::waitFor(WDirectoryExtension::ensureExists(nested));
    EXPECT_TRUE(QFileInfo(nested).isDir());
    QCoro::waitFor(WDirectoryExtension::ensureExists(nested));
    WDirectoryExtension::ensureExistsSync(root.filePath("d/e"));
    EXPECT_TRUE(QFileInfo(root.filePath("d/e")).isDir());

    // A file standing where the directory should be makes creation fail.
    touch(root.filePath("blocker"));
    EXPECT_THROW(WDirectoryExtension::ensureExistsSync(root.filePath("blocker/x")), WException);
    EXPECT_THROW(kittest::awaitOrThrow(WDirectoryExtension::ensureExists(root.filePath("blocker/x"))), WException);

    touch(nested + "/f.txt");
    QCoro::waitFor(WDirectoryExtension::safeDelete(root.filePath("a")));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("a")));
    QCoro::waitFor(WDirectoryExtension::safeDelete(root.filePath("a")));

    touch(root.filePath("g.txt"));
    QCoro::waitFor(WFileExtension::safeDelete(root.filePath("g.txt")));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("g.txt")));
    QCoro::waitFor(WFileExtension::safeDelete(root.filePath("g.txt")));
    QCoro::waitFor(WFileExtension::safeDelete(root.filePath("d")));
}

// A path that does not name a folder of ours deletes nothing, wherever the process stands.
TEST(FileExtensions, SafeDeleteRefusesPathsThatAreNotAbsoluteFolders)
{
    QTemporaryDir root;
    touch(root.filePath("kept.txt"));
    QDir().mkpath(root.filePath("sub"));
    touch(root.filePath("sub/kept.txt"));
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root.path()));
    for (const QString& path : { QString(), QStringLiteral("."), QStringLiteral("sub"), QStringLiteral("./sub"),
             QStringLiteral("sub/.."), QStringLiteral("/") }) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_THROW(kittest::awaitOrThrow(WDirectoryExtension::safeDelete(path)), WException);
    }
    QDir::setCurrent(saved);
    EXPECT_TRUE(QFileInfo::exists(root.filePath("kept.txt")));
    EXPECT_TRUE(QFileInfo::exists(root.filePath("sub/kept.txt")));
}
