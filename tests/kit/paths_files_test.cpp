/*
 * Checks file names, the application's folders and deletion, for the most part on real files in
 * temporary folders. The name helpers turn a name from outside into one that can be created and
 * keep it inside its folder. WPathUtils prepares its folders in init, which has to finish before
 * the paths are read, and accepts a temporary folder only when it belongs to the user and others
 * cannot change it. WPathUtils is shared by the process, so tests that replace its login source or
 * user id put the default back.
 */
#include "async_test_wait.h"

#include "kit/w_day_utils.h"
#include "kit/w_exception.h"
#include "kit/w_file_utils.h"
#include "kit/w_path_utils.h"
#include "support/stderr_capture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void touch(const QString& path)
{
    // Opening for writing empties a file that is already there, so it ends up holding this one
    // byte.
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
}

int pathModeOf(const QString& path)
{
    struct stat info { };
    // lstat looks at a link itself and not at its target. The mask keeps the permission bits
    // together with setuid, setgid and sticky, and -1 for a failure cannot be mistaken for a mode.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

TEST(PathNames, ExtensionsAndNames)
{
    // A URL query is cut off before the extension is read, and the extension is lowercased. A dot
    // in a folder name or at the start of a name makes no extension. The full name keeps its dot
    // even with nothing after it, as in "README.", and a repeated ".txt.txt" counts once while
    // ".tar.gz" stays.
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
    // Escapes are decoded before the folder part is removed, so "folder%2Fsub%2Fclip.m4a" leaves
    // "clip.m4a"; a percent sign that starts no escape stays. The café case holds UTF-8 bytes that
    // were read as Latin-1, and they are put right.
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
    // Three emoji held together by two zero-width joiners, shown as one sign. They take 4 + 3 + 4
    // + 3 + 4 = 18 bytes of UTF-8.
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // The limit counts bytes and the extension is kept: 251 letters and ".pdf" make 255. A CJK
    // character takes 3 bytes, so 83 of them and ".pdf" make 253, and one more would make 256. In
    // the emoji case 246 letters, the first emoji and ".md" would fit in 253 bytes, but the joined
    // sign is dropped as a whole.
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
        // Opening alone could also succeed under a shortened name; the listing shows that the
        // whole name was taken.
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
    // These names are refused outright, not cleaned as normalizeFileName would do, so the caller
    // notices that a raw name came through.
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
    // The user's own cache, not the machine's shared temporary folder.
    const QString temporary = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath("tmp");
    EXPECT_EQ(paths.temporaryDirectoryPath(), temporary);
    // Only the owner may enter or list the folder.
    EXPECT_EQ(pathModeOf(temporary), 0700);

    // A fixed clock makes the first part of the name predictable; the six characters after it can
    // only be matched by a pattern.
    WDayUtils::setClockForTesting([] { return qint64(1700000000123); });
    const QString tmp = paths.getTmpFilePath("m4a");
    WDayUtils::setClockForTesting({});
    EXPECT_EQ(QFileInfo(tmp).absolutePath(), paths.temporaryDirectoryPath());
    EXPECT_TRUE(QRegularExpression("^1700000000123_[A-Za-z0-9]{6}\\.m4a$").match(QFileInfo(tmp).fileName()).hasMatch())
        << tmp.toStdString();
    // Both calls can fall in the same millisecond, so the second part has to keep the names apart.
    EXPECT_NE(paths.getTmpFilePath("m4a"), paths.getTmpFilePath("m4a"));
}

TEST(PathUtils, UserNamespaceFolder)
{
    WPathUtils& paths = WPathUtils::instance();
    QCoro::waitFor(paths.init());
    const QString documents = paths.applicationDirectoryPath();
    QString loginId;
    // The source reads the local variable by reference, so assigning loginId is enough to change
    // the user. It has to be cleared before the test ends, because paths lives longer than the
    // variable.
    paths.setLoginIdSource([&loginId] { return loginId; });

    EXPECT_EQ(paths.applicationDirectoryWithUserNamespace(), documents);
    loginId = "zub.1234-abcd.ef9";
    // The part after the hyphen names the folder, with the dot replaced by an underscore. An id
    // without a hyphen is used whole.
    EXPECT_EQ(paths.applicationDirectoryWithUserNamespace(), documents + "/abcd_ef9");
    loginId = "u42";
    EXPECT_EQ(paths.applicationDirectoryWithUserNamespace(), documents + "/u42");
    loginId = "../../..";
    // All eight characters of the id are replaced, so it cannot lead out of the documents folder.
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
    // Asking for a folder that exists is no error.
    QCoro::waitFor(WDirectoryExtension::ensureExists(nested));
    WDirectoryExtension::ensureExistsSync(root.filePath("d/e"));
    EXPECT_TRUE(QFileInfo(root.filePath("d/e")).isDir());

    // A file standing where the directory should be makes creation fail.
    touch(root.filePath("blocker"));
    EXPECT_THROW(WDirectoryExtension::ensureExistsSync(root.filePath("blocker/x")), WException);
    EXPECT_THROW(kittest::awaitOrThrow(WDirectoryExtension::ensureExists(root.filePath("blocker/x"))), WException);

    touch(nested + "/f.txt");
    // Deletes the folder with the file in it. The repeated call below finds nothing and still
    // succeeds.
    QCoro::waitFor(WDirectoryExtension::safeDelete(root.filePath("a")));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("a")));
    QCoro::waitFor(WDirectoryExtension::safeDelete(root.filePath("a")));

    touch(root.filePath("g.txt"));
    QCoro::waitFor(WFileExtension::safeDelete(root.filePath("g.txt")));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("g.txt")));
    QCoro::waitFor(WFileExtension::safeDelete(root.filePath("g.txt")));
    // Giving a folder to the file version does not throw either.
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
    // With the process standing in a folder that has matching content, a relative path that was
    // accepted would delete real files, and the checks at the end would miss them.
    ASSERT_TRUE(QDir::setCurrent(root.path()));
    for (const QString& path : { QString(), QStringLiteral("."), QStringLiteral("sub"), QStringLiteral("./sub"),
             QStringLiteral("sub/.."), QStringLiteral("/") }) {
        SCOPED_TRACE(path.toStdString());
        // "/" is absolute but refused all the same, and an empty path must not be taken for the
        // current folder.
        EXPECT_THROW(kittest::awaitOrThrow(WDirectoryExtension::safeDelete(path)), WException);
    }
    QDir::setCurrent(saved);
    EXPECT_TRUE(QFileInfo::exists(root.filePath("kept.txt")));
    EXPECT_TRUE(QFileInfo::exists(root.filePath("sub/kept.txt")));
}

// A second user cannot be made here: the owner the folder must have is given instead.
TEST(PathUtils, APrivateFolderIsRefusedWhenAnotherUserOwnsItOrOthersCanChangeIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const uint me = uint(::geteuid());
    // Turns the outcome into a text: empty when the folder was accepted, otherwise the message of
    // the refusal.
    auto refusal = [](const QString& folder, uint owner) -> QString {
        try {
            WPathUtils::preparePrivateFolder(folder, owner);
        } catch (const WException& e) {
            return e.message;
        }
        return {};
    };
    // Made when absent, with its parents; a folder of one's own is narrowed to 0700.
    const QString fresh = dir.filePath("a/b/tmp");
    EXPECT_EQ(refusal(fresh, me), "");
    EXPECT_EQ(pathModeOf(fresh), 0700);
    const QString readable = dir.filePath("readable");
    ASSERT_TRUE(QDir().mkdir(readable));
    ::chmod(QFile::encodeName(readable).constData(), 0755);
    // With 0755 others can read but not change the folder, so it is accepted and narrowed.
    EXPECT_EQ(refusal(readable, me), "");
    EXPECT_EQ(pathModeOf(readable), 0700);

    // The folder belongs to this user, but the next uid is demanded; the message names the actual
    // owner.
    EXPECT_EQ(
        refusal(fresh, me + 1), "the folder " + fresh + " belongs to another user (uid " + QString::number(me) + ")");
    // In each of these modes the group or others can write. The sticky bit in 01777 does not help,
    // although it would keep others from deleting files that are not theirs.
    for (const int mode : { 0775, 0757, 0777, 01777 }) {
        ::chmod(QFile::encodeName(readable).constData(), mode_t(mode));
        EXPECT_EQ(refusal(readable, me),
            QStringLiteral("the folder %1 can be changed by other users (mode %2)")
                .arg(readable)
                .arg(mode, 4, 8, QLatin1Char('0')));
        EXPECT_EQ(pathModeOf(readable), mode) << "a refused folder is left as it is";
    }
    const QString link = dir.filePath("link");
    // The target would pass by itself, so it is the link that is refused.
    ASSERT_TRUE(QFile::link(fresh, link));
    EXPECT_EQ(refusal(link, me), "the folder " + link + " is not a folder (it may be a link)");
    const QString file = dir.filePath("file");
    touch(file);
    EXPECT_EQ(refusal(file, me), "the folder " + file + " is not a folder (it may be a link)");
}

TEST(PathUtils, WhatIsCreatedInThePrivateFolderIsPrivateWhateverTheUmask)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("tmp");
    WPathUtils::preparePrivateFolder(folder, uint(::geteuid()));
    // This umask would normally give files 0644 and folders 0755. The narrower modes expected
    // below therefore have to come from the prepared folder, and to reach down into "inner" as
    // well. The umask belongs to the whole process, so the old one is kept to be put back.
    const mode_t saved = ::umask(022);
    touch(QDir(folder).filePath("written.pdf"));
    ASSERT_TRUE(QDir(folder).mkdir("inner"));
    touch(QDir(folder).filePath("inner/deeper.png"));
    // A program the app runs (ffmpeg, the PDF renderer) writes with its own umask.
    QProcess child;
    // The argument after the script becomes $0, so the shell does not interpret the path. With
    // umask 002 the file would otherwise be 0664.
    child.start("/bin/sh", { "-c", "umask 002; echo x > \"$0\"", QDir(folder).filePath("child.mp4") });
    ASSERT_TRUE(child.waitForFinished(60000));
    ::umask(saved);
    EXPECT_EQ(pathModeOf(QDir(folder).filePath("written.pdf")), 0600);
    EXPECT_EQ(pathModeOf(QDir(folder).filePath("inner")), 0700);
    EXPECT_EQ(pathModeOf(QDir(folder).filePath("inner/deeper.png")), 0600);
    EXPECT_EQ(pathModeOf(QDir(folder).filePath("child.mp4")), 0600);
}

TEST(PathUtils, AStartRefusesATemporaryFolderItCannotTrustAndMakesAFreshOne)
{
    WPathUtils& paths = WPathUtils::instance();
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString shared = QDir(cache).filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(shared));
    // Claiming the next uid makes the user's own folder look like someone else's.
    paths.setUserIdForTesting(uint(::geteuid()) + 1);
    QString log;
    {
        // Captures only what init writes; the text is copied out before the capture ends.
        testsupport::StderrCapture capture;
        QCoro::waitFor(paths.init());
        log = capture.text();
    }
    paths.setUserIdForTesting(std::nullopt);
    // The path chosen by init stays in force after the user id is put back, until init runs again.
    const QString fresh = paths.temporaryDirectoryPath();
    EXPECT_NE(fresh, shared);
    EXPECT_EQ(QFileInfo(fresh).absolutePath(), cache);
    EXPECT_TRUE(QFileInfo(fresh).fileName().startsWith("tmp-")) << fresh.toStdString();
    EXPECT_EQ(pathModeOf(fresh), 0700);
    EXPECT_TRUE(log.contains("refusing the temporary folder: the folder " + shared + " belongs to another user"))
        << log.toStdString();
    // Removes the substitute folder and starts again with the real uid, so that later tests get
    // the usual one.
    QDir(fresh).removeRecursively();
    QCoro::waitFor(paths.init());
    EXPECT_EQ(paths.temporaryDirectoryPath(), shared);
}
