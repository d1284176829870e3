/*
 * Checks the keys that application events are published under, and the subscribing, emitting and
 * unsubscribing built on them. A key is a two-character prefix, drawn once per process, followed
 * by the event name, so one process sees a stable key and the last test starts child processes to
 * see different ones. Handlers are held per event and subscriber id in an emitter that outlives a
 * test, so tests that subscribe also unsubscribe before their captured locals go.
 */
#include "shell/w_event_emitter_extension.h"

#include "kit/w_event_emitter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSet>

using E = WEventEmitterExtension;

TEST(AppEventKeys, KeysCarryTwoRandomCharactersBeforeTheName)
{
    const QString key = E::key(QStringLiteral("NotebookAdded"));
    // The name has 13 characters, which leaves two for the prefix.
    EXPECT_EQ(key.size(), 2 + 13);
    EXPECT_TRUE(key.endsWith(QStringLiteral("NotebookAdded")));
    EXPECT_EQ(E::key(QStringLiteral("NotebookAdded")), key); // drawn once per run
    // isLetterOrNumber also accepts letters outside ASCII, so the bound of 128 narrows the prefix
    // to digits and Latin letters, 62 characters in all.
    for (const QChar c : key.left(2))
        EXPECT_TRUE(c.isLetterOrNumber() && c.unicode() < 128);
}

TEST(AppEventKeys, SubscribersReceiveReplaceAndLeave)
{
    QStringList a, b;
    E::onDeepLink(QStringLiteral("subA"), [&](const QString& kind) { a.append(kind); });
    E::onDeepLink(QStringLiteral("subB"), [&](const QString& kind) { b.append(kind); });
    E::emitDeepLink(QStringLiteral("1"));
    EXPECT_EQ(a, QStringList { QStringLiteral("1") });
    EXPECT_EQ(b, QStringList { QStringLiteral("1") });

    // The same subscriber id replaces its handler.
    QStringList a2;
    E::onDeepLink(QStringLiteral("subA"), [&](const QString& kind) { a2.append(kind); });
    E::emitDeepLink(QStringLiteral("2"));
    EXPECT_EQ(a, QStringList { QStringLiteral("1") });
    EXPECT_EQ(a2, QStringList { QStringLiteral("2") });

    E::offDeepLink(QStringLiteral("subA"));
    E::emitDeepLink(QStringLiteral("3"));
    EXPECT_EQ(a2, QStringList { QStringLiteral("2") });
    // Replacing and then removing subA leaves subB's own registration in place, so it has received
    // all three values.
    EXPECT_EQ(b, (QStringList { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3") }));
    E::offDeepLink(QStringLiteral("subB"));

    // Nobody listening: nothing happens.
    E::emitDeepLink(QStringLiteral("record"));
}

TEST(AppEventKeys, SyncHandlersTakeNoValueAndEventsStayApart)
{
    int syncs = 0;
    int links = 0;
    E::onSync(QStringLiteral("home"), [&] { ++syncs; });
    E::onDeepLink(QStringLiteral("home"), [&](const QString&) { ++links; });
    E::emitSync();
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(links, 0);
    E::offSync(QStringLiteral("home"));
    E::offDeepLink(QStringLiteral("home"));
}

TEST(AppEventKeys, AWrongPayloadFailsInsideTheEmit)
{
    E::onDeepLink(QStringLiteral("typed"), [](const QString&) {});
    // Emitting under the raw key goes round the typed emitDeepLink, so an int reaches a handler
    // that expects a string, and the failed cast travels out to the emitting caller.
    EXPECT_THROW(WEventEmitter::global().emitPrefix(E::key(QStringLiteral("DeepLink")), std::any(42)), std::bad_any_cast);
    E::offDeepLink(QStringLiteral("typed"));
}

TEST(AppEventKeys, KeysDifferFromRunToRun)
{
    // Each run of a process draws its own prefixes; two runs of this test binary print their keys.
    if (qEnvironmentVariableIsSet("OSTREL_PRINT_EVENT_KEY")) {
        // The child prints and returns here; going on to the loop would make each child start four
        // more.
        std::printf("%s\n", qPrintable(E::key(QStringLiteral("Sync"))));
        return;
    }
    QSet<QString> keys;
    for (int run = 0; run < 4; ++run) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OSTREL_PRINT_EVENT_KEY"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=AppEventKeys.KeysDifferFromRunToRun")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        // The test runner writes to the same output, so only lines of 2 + 4 characters ending in
        // the name are taken as keys.
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.endsWith(QStringLiteral("Sync")) && line.size() == 6)
                keys.insert(line);
    }
    // Four draws of 62*62 prefixes all equal would be a broken random source.
    EXPECT_GT(keys.size(), 1);
}
