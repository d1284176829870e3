// The link stream: a start's own link, and links handed over by later starts over the local socket.
#include "kit/links/w_app_links.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Every link the stream passes on while alive.
struct LinkLog {
    LinkLog()
    {
        connection = QObject::connect(&WAppLinks::instance(), &WAppLinks::linkReceived, &WAppLinks::instance(),
            [this](const QUrl& link) { links.push_back(link); });
    }
    ~LinkLog()
    {
        QObject::disconnect(connection);
        WAppLinks::instance().stopListening();
    }
    std::vector<QUrl> links;
    QMetaObject::Connection connection;
};

} // namespace

TEST(AppLinks, OnlyAFirstArgumentOnOurSchemeIsALink)
{
    const QString program = QStringLiteral("Ostrel");
    EXPECT_EQ(WAppLinks::linkFromArguments({ program, QStringLiteral("pvnapp://cb?data=abc") }),
        QUrl(QStringLiteral("pvnapp://cb?data=abc")));
    EXPECT_EQ(
        WAppLinks::linkFromArguments({ program, QStringLiteral("PVNRECSTOP:") }), QUrl(QStringLiteral("PVNRECSTOP:")));
    for (const QStringList& arguments : { QStringList { program },
             QStringList { program, QStringLiteral("--app-library"), QStringLiteral("pvnapp://x") },
             QStringList { program, QStringLiteral("https://example.com") },
             QStringList { program, QStringLiteral("notes") },
             QStringList { program, QStringLiteral("--gtest_filter=pvnapp:*") } })
        EXPECT_EQ(WAppLinks::linkFromArguments(arguments), std::nullopt)
            << arguments.join(QLatin1Char(' ')).toStdString();
}

TEST(AppLinks, ALinkHandedOverReachesTheInstanceOfThatDataFolderOnly)
{
    QTemporaryDir mine;
    QTemporaryDir other;
    EXPECT_NE(WAppLinks::serverName(mine.path()), WAppLinks::serverName(other.path()));
    EXPECT_EQ(WAppLinks::serverName(mine.path()), WAppLinks::serverName(mine.path() + QStringLiteral("/.")));

    LinkLog log;
    // Nobody listens yet: the later start keeps its link as its own launch link.
    EXPECT_FALSE(testsupport::await(WAppLinks::forward(QUrl(QStringLiteral("pvnapp://a")), mine.path())));
    ASSERT_TRUE(WAppLinks::instance().listen(mine.path()));
    EXPECT_FALSE(testsupport::await(WAppLinks::forward(QUrl(QStringLiteral("pvnapp://b")), other.path())));
    const QUrl link(QStringLiteral("pvnapp://cb?data=eyJhIjoxfQ&x=%20y"));
    EXPECT_TRUE(testsupport::await(WAppLinks::forward(link, mine.path())));
    ASSERT_EQ(log.links.size(), 1u);
    EXPECT_EQ(log.links[0], link);
}

TEST(AppLinks, ListeningAgainReplacesASocketLeftBehind)
{
    QTemporaryDir folder;
    LinkLog log;
    // What a process that died leaves where the socket goes.
    QFile leftOver(QDir(QDir::tempPath()).filePath(WAppLinks::serverName(folder.path())));
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();
    ASSERT_TRUE(WAppLinks::instance().listen(folder.path()));
    EXPECT_TRUE(testsupport::await(WAppLinks::forward(QUrl(QStringLiteral("pvnapp://again")), folder.path())));
    EXPECT_EQ(log.links.size(), 1u);
}
