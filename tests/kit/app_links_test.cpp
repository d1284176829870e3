// The link stream: a start's own link and files, and what later starts hand over through the
// local socket, which lives in a folder only this user can reach and talks only to this user.
#include "kit/links/w_app_links.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every link and file list the stream passes on while alive; $XDG_RUNTIME_DIR is set aside so the
// socket goes under the test's data folder unless a test sets one.
struct LinkLog {
    LinkLog()
        : runtime(qgetenv("XDG_RUNTIME_DIR"))
    {
        // The old value was saved in the initialiser list, before this removes it.
        qunsetenv("XDG_RUNTIME_DIR");
        // The context object is the shared instance, which outlives the log. The connections would
        // not end by themselves with this object, so they are kept and cut in the destructor.
        connection = QObject::connect(&WAppLinks::instance(), &WAppLinks::linkReceived, &WAppLinks::instance(),
            [this](const QUrl& link) { links.push_back(link); });
        fileConnection = QObject::connect(&WAppLinks::instance(), &WAppLinks::filesReceived, &WAppLinks::instance(),
            [this](const QStringList& list) { files.push_back(list); });
    }
    ~LinkLog()
    {
        QObject::disconnect(connection);
        QObject::disconnect(fileConnection);
        // The instance is shared by all tests. In each test the log is declared after the data
        // folder and so ends before it, which closes the socket while its folder still exists.
        WAppLinks::instance().stopListening();
        // A null value means that the variable was not set, so it is removed again and not left as
        // an empty one.
        if (runtime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtime);
    }
    QByteArray runtime;
    std::vector<QUrl> links;
    std::vector<QStringList> files;
    QMetaObject::Connection connection;
    QMetaObject::Connection fileConnection;
};

// lstat looks at a link itself instead of its target. The mask drops the file type and keeps the
// permission bits with the sticky and set-id bits. A failure gives 0, which differs from the 0700
// the tests expect.
mode_t appLinksModeOf(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets the mode exactly, whereas the mode of a newly made folder also depends on the umask.
bool appLinksChmod(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Writes `lines` to the socket as a start would, then the empty line; the listener's answer.
QByteArray sendRaw(const QString& socketPath, const QByteArray& lines)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000))
        return "not connected";
    // Each line in the tests already ends in a line break, so the one added here forms the empty
    // line that closes the message.
    socket.write(lines + '\n');
    QByteArray answer;
    // The listener lives in this same process and needs its turn to answer, so the reply is
    // collected by repeated looks. A connection closed without an answer ends the wait too, and
    // the result is then empty.
    testsupport::waitUntil([&] {
        answer += socket.readAll();
        return answer.endsWith('\n') || socket.state() == QLocalSocket::UnconnectedState;
    });
    return answer;
}

} // namespace

TEST(AppLinks, WhatAStartHandsOverIsOurFirstLinkOrTheFilesItNames)
{
    QTemporaryDir folder;
    // The files stay empty: for the handover it matters that they exist, not what they hold.
    QFile(folder.filePath(QStringLiteral("pic.png"))).open(QIODevice::WriteOnly);
    QFile(folder.filePath(QStringLiteral("a b.pdf"))).open(QIODevice::WriteOnly);
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    const QString pic = folder.filePath(QStringLiteral("pic.png"));
    const QString spaced = folder.filePath(QStringLiteral("a b.pdf"));
    const QString program = QStringLiteral("Ostrel");
    struct Case {
        QStringList arguments;
        std::optional<QUrl> link;
        QStringList files;
    };
    // A known option such as --app-library swallows the next word, so a link or file standing
    // there is its value and is not handed over. The scheme is recognised in capitals too, and a
    // link found as the first word makes the files after it irrelevant.
    const std::vector<Case> cases {
        { { program, QStringLiteral("pvnapp://cb?data=abc") }, QUrl(QStringLiteral("pvnapp://cb?data=abc")), {} },
        { { program, QStringLiteral("PVNRECSTOP:") }, QUrl(QStringLiteral("PVNRECSTOP:")), {} },
        // A link of ours goes alone; after an option's value it is still the first word.
        { { program, QStringLiteral("pvnrecstop:"), QStringLiteral("pic.png") }, QUrl(QStringLiteral("pvnrecstop:")),
            {} },
        { { program, QStringLiteral("--app-library"), QStringLiteral("lib.so"), QStringLiteral("pvnrec:") },
            QUrl(QStringLiteral("pvnrec:")), {} },
        // Files: relative to the start's folder, absolute, or as the desktop's "file:" address.
        { { program, QStringLiteral("pic.png"), spaced }, std::nullopt, { pic, spaced } },
        { { program, QUrl::fromLocalFile(spaced).toString(QUrl::FullyEncoded) }, std::nullopt, { spaced } },
        { { program, QStringLiteral("--"), QStringLiteral("pic.png") }, std::nullopt, { pic } },
        // Nothing: options and their values, missing files, folders, other schemes, remote files.
        { { program }, std::nullopt, {} },
        { { program, QStringLiteral("--app-library"), QStringLiteral("pvnapp://x") }, std::nullopt, {} },
        { { program, QStringLiteral("--app-library"), pic }, std::nullopt, {} },
        { { program, QStringLiteral("https://example.com/ostrel") }, std::nullopt, {} },
        { { program, QStringLiteral("notes"), QStringLiteral("sub") }, std::nullopt, {} },
        { { program, QStringLiteral("file://elsewhere") + pic }, std::nullopt, {} },
        { { program, QStringLiteral("--gtest_filter=pvnapp:*") }, std::nullopt, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // The folder is passed in, so pic.png is resolved against it and not against the working
        // directory of the test program.
        const WHandover handover = WAppLinks::handoverFromArguments(c.arguments, folder.path());
        EXPECT_EQ(handover.link, c.link);
        EXPECT_EQ(handover.files, c.files);
    }
}

TEST(AppLinks, TheSocketIsNamedByItsFullPathInAFolderOnlyThisUserReaches)
{
    QTemporaryDir data;
    QTemporaryDir other;
    LinkLog log;
    // LinkLog has removed the runtime variable, so the path must fall back to the data folder.
    const QString path = WAppLinks::socketPath(data.path());
    EXPECT_EQ(path, QDir(data.path()).filePath(QStringLiteral("run/links")));
    EXPECT_NE(WAppLinks::socketPath(other.path()), path);
    ASSERT_TRUE(WAppLinks::instance().listen(data.path()));
    EXPECT_EQ(appLinksModeOf(QDir(data.path()).filePath(QStringLiteral("run"))), mode_t(0700));

    // A private runtime folder takes the socket, one name per data folder.
    QTemporaryDir runtime;
    // Given its mode outright, since a runtime folder is accepted only when it is private.
    ASSERT_TRUE(appLinksChmod(runtime.path(), 0700));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString inRuntime = WAppLinks::socketPath(data.path());
    EXPECT_EQ(QFileInfo(inRuntime).absolutePath(), runtime.path());
    EXPECT_TRUE(QFileInfo(inRuntime).fileName().startsWith(QLatin1String("ostrel-links-")));
    // One runtime folder serves several data folders, so the name of the socket must differ with
    // the data folder.
    EXPECT_NE(WAppLinks::socketPath(other.path()), inRuntime);
    // The same folder spelled differently must lead to the same socket, or a later start would
    // miss the running instance.
    EXPECT_EQ(WAppLinks::socketPath(data.path() + QStringLiteral("/.")), inRuntime);
    // One others may write to is not used.
    ASSERT_TRUE(appLinksChmod(runtime.path(), 0777));
    // With the runtime folder open to all, the path is again the one inside the data folder.
    EXPECT_EQ(WAppLinks::socketPath(data.path()), path);
}

TEST(AppLinks, AFolderOfAnotherUserOrOneOthersMayWriteToIsNotPrivate)
{
    QTemporaryDir root;
    // The user the tests run as. The next number up serves as another user, so no second account
    // or special rights are needed.
    const uid_t me = ::geteuid();
    const QString mine = root.filePath(QStringLiteral("mine"));
    const QString shared = root.filePath(QStringLiteral("shared"));
    const QString groupWritable = root.filePath(QStringLiteral("group"));
    const QString file = root.filePath(QStringLiteral("file"));
    const QString link = root.filePath(QStringLiteral("link"));
    for (const QString& folder : { mine, shared, groupWritable })
        ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(appLinksChmod(mine, 0700));
    // The mode usual for /tmp: the sticky bit is set, but everyone may still create entries, so it
    // does not count as private.
    ASSERT_TRUE(appLinksChmod(shared, 01777));
    ASSERT_TRUE(appLinksChmod(groupWritable, 0770));
    QFile(file).open(QIODevice::WriteOnly);
    // The link points to a folder that passes the check. It must be refused all the same, because
    // the check is about the path itself and not its target.
    ASSERT_TRUE(QFile::link(mine, link));
    struct Case {
        QString folder;
        uid_t owner;
        bool isPrivate;
    };
    for (const Case& c : { Case { mine, me, true }, Case { mine, me + 1, false }, Case { shared, me, false },
             Case { groupWritable, me, false }, Case { file, me, false }, Case { link, me, false },
             Case { root.filePath(QStringLiteral("missing")), me, false } }) {
        QString why;
        EXPECT_EQ(WAppLinks::isPrivateFolder(c.folder, c.owner, &why), c.isPrivate)
            << c.folder.toStdString() << " as " << c.owner;
        // The reason is filled exactly when the answer is no: each refusal has a text and a
        // success leaves it empty.
        EXPECT_EQ(why.isEmpty(), c.isPrivate) << why.toStdString();
    }
}

TEST(AppLinks, ThePeerCheckTellsTheUserAtTheOtherEnd)
{
    QTemporaryDir folder;
    QLocalServer server;
    ASSERT_TRUE(server.listen(folder.filePath(QStringLiteral("peer"))));
    QLocalSocket client;
    client.connectToServer(server.fullServerName());
    ASSERT_TRUE(client.waitForConnected(5000));
    ASSERT_TRUE(server.waitForNewConnection(5000));
    // Belongs to the server, which deletes it, so it is not freed here.
    QLocalSocket* accepted = server.nextPendingConnection();
    const uid_t me = ::geteuid();
    // Asked at both ends, because the listener checks who is calling and a later start checks who
    // is listening.
    EXPECT_TRUE(WAppLinks::peerRunsAs(client.socketDescriptor(), me));
    EXPECT_TRUE(WAppLinks::peerRunsAs(accepted->socketDescriptor(), me));
    EXPECT_FALSE(WAppLinks::peerRunsAs(client.socketDescriptor(), me + 1));
    // A descriptor that is not open gives no user to compare, and that counts as a refusal.
    EXPECT_FALSE(WAppLinks::peerRunsAs(-1, me));
}

TEST(AppLinks, WhatIsHandedOverReachesTheInstanceOfThatDataFolderOnly)
{
    QTemporaryDir mine;
    QTemporaryDir other;
    LinkLog log;
    // Nobody listens yet: the later start keeps what it has.
    EXPECT_FALSE(testsupport::await(WAppLinks::forward(QUrl(QStringLiteral("pvnapp://a")), mine.path())));
    ASSERT_TRUE(WAppLinks::instance().listen(mine.path()));
    // The listener is running, but for another data folder. The answer stays no, and nothing may
    // turn up in the log.
    EXPECT_FALSE(testsupport::await(WAppLinks::forward(QUrl(QStringLiteral("pvnapp://b")), other.path())));
    // Carries an ampersand and an escaped space, which must come out at the other end exactly as
    // they went in.
    const QUrl link(QStringLiteral("pvnapp://cb?data=eyJhIjoxfQ&x=%20y"));
    EXPECT_TRUE(testsupport::await(WAppLinks::forward(link, mine.path())));
    ASSERT_EQ(log.links.size(), 1u);
    EXPECT_EQ(log.links[0], link);

    // A space, a letter outside ASCII, # and ? are all legal in file names. In an address the last
    // two would start a fragment or a query, so the path must be escaped on the way. The second
    // file is not created here: the listener passes paths on without it.
    const QStringList files { mine.filePath(QStringLiteral("a b.png")), QStringLiteral("/tmp/ä#?.pdf") };
    EXPECT_TRUE(testsupport::await(WAppLinks::forward(WHandover { std::nullopt, files }, mine.path())));
    ASSERT_EQ(log.files.size(), 1u);
    EXPECT_EQ(log.files[0], files);
    // Handing over files must not add a link: the count is still the one from before.
    EXPECT_EQ(log.links.size(), 1u);
}

// Anything else written to the socket is refused: it is no longer a way to make the app open or
// report any address.
TEST(AppLinks, TheSocketTakesOnlyOurLinksAndFilePaths)
{
    QTemporaryDir data;
    LinkLog log;
    ASSERT_TRUE(WAppLinks::instance().listen(data.path()));
    const QString path = WAppLinks::socketPath(data.path());
    // With no acceptable line in the message the listener answers no, and nothing is reported.
    EXPECT_EQ(sendRaw(path, "https://example.com/ostrel?utm=x\n"), QByteArray("no\n"));
    // Eight lines, of which two are taken: the pvnrecstop link and the last file. Refused are the
    // web and script addresses, the foreign scheme, a file on another host, a relative file and
    // one with a query. One good line is enough for the answer ok.
    EXPECT_EQ(sendRaw(path,
                  "https://example.com/ostrel\njavascript:alert(1)\nfb123://x\nfile://host/etc/passwd\n"
                  "file:relative.png\nfile:///tmp/x.png?y\npvnrecstop:\nfile:///tmp/shot%201.png\n"),
        QByteArray("ok\n"));
    // The answer and the report are separate events, so the list may still be empty when the
    // answer has been read.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !log.files.empty(); }));
    ASSERT_EQ(log.links.size(), 1u);
    EXPECT_EQ(log.links[0], QUrl(QStringLiteral("pvnrecstop:")));
    // The escaped %20 has become a space again: the app receives paths, not addresses.
    EXPECT_EQ(log.files[0], QStringList { QStringLiteral("/tmp/shot 1.png") });
}

TEST(AppLinks, ASocketFolderOthersMayWriteToIsNotHandedAnything)
{
    QTemporaryDir data;
    LinkLog log;
    ASSERT_TRUE(WAppLinks::instance().listen(data.path()));
    const QString run = QDir(data.path()).filePath(QStringLiteral("run"));
    // Changed while the listener is running, so the refusal below comes from the look at the
    // folder and not from a missing listener.
    ASSERT_TRUE(appLinksChmod(run, 0777));
    EXPECT_FALSE(testsupport::await(WAppLinks::forward(QUrl(QStringLiteral("pvnapp://cb?data=x")), data.path())));
    EXPECT_TRUE(log.links.empty());
    // The listener makes its folder private again when it starts.
    ASSERT_TRUE(WAppLinks::instance().listen(data.path()));
    EXPECT_EQ(appLinksModeOf(run), mode_t(0700));
    EXPECT_TRUE(testsupport::await(WAppLinks::forward(QUrl(QStringLiteral("pvnapp://cb?data=x")), data.path())));
}

TEST(AppLinks, ListeningAgainReplacesASocketLeftBehindAndAFailureToListenIsReported)
{
    QTemporaryDir folder;
    LinkLog log;
    // What a process that died leaves where the socket goes.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("run")));
    // A plain file is enough to occupy the place. It is closed before listening, as a dead process
    // would hold nothing open.
    QFile leftOver(WAppLinks::socketPath(folder.path()));
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();
    ASSERT_TRUE(WAppLinks::instance().listen(folder.path()));
    EXPECT_TRUE(testsupport::await(WAppLinks::forward(QUrl(QStringLiteral("pvnapp://again")), folder.path())));
    EXPECT_EQ(log.links.size(), 1u);

    // No folder can be made where the socket goes: no listener, and a later start hands nothing over.
    QTemporaryDir blocked;
    // A file with the name of the needed folder keeps that folder from being made.
    QFile(QDir(blocked.path()).filePath(QStringLiteral("run"))).open(QIODevice::WriteOnly);
    EXPECT_FALSE(WAppLinks::instance().listen(blocked.path()));
    // The instance was listening for the first folder until now. A failed start ends that too, so
    // it does not go on serving the old socket.
    EXPECT_FALSE(WAppLinks::instance().isListening());
    EXPECT_FALSE(testsupport::await(WAppLinks::forward(QUrl(QStringLiteral("pvnapp://lost")), blocked.path())));
    // Still the one link from before: the lost one was not delivered anywhere.
    EXPECT_EQ(log.links.size(), 1u);
}
