/*
 * Tests typed preferences that are kept in memory and written to a file in a temporary folder.
 * Nearly every test awaits init first, since reads and writes fail without it, then writes through
 * futures and reads back directly. To prove that something reached the disk, a test calls restart,
 * which forgets the memory, and then init again to load the same file. The last test puts damaged
 * content in that file to see what is kept of it.
 */
#include "kit/store/w_storage_error.h"
#include "kit/store/w_storage_utils.h"

#include "kit_test_util.h"
#include "store_test_util.h"

#include <QFile>
#include <QFileInfo>

using kittest::awaitFailure;
using Json = WStorageUtils::Json;

// The preferences are static state, so the base fixture's reset before and after each test keeps
// one test's keys and counters out of the next.
class StorageUtils : public kittest::StoreFixture { };

TEST_F(StorageUtils, CountersOnAFreshInstallAndAfterUse)
{
    testsupport::await(WStorageUtils::init());
    EXPECT_TRUE(WStorageUtils::firstLaunch());
    EXPECT_EQ(WStorageUtils::processCount(), 0);
    // Completes with the new count, not the one before, and a counter that was never written
    // starts from 0.
    EXPECT_EQ(testsupport::await(WStorageUtils::increaseProcessCount()), 1);
    EXPECT_EQ(testsupport::await(WStorageUtils::increaseProcessCount()), 2);
    EXPECT_EQ(WStorageUtils::processCount(), 2);
    EXPECT_TRUE(testsupport::await(WStorageUtils::setFirstLaunch()));
    EXPECT_FALSE(WStorageUtils::firstLaunch());
}

TEST_F(StorageUtils, KindsStayApartAndSurviveAReloadFromDisk)
{
    auto* prefs = testsupport::await(WStorageUtils::init());
    // A second init hands back the same object, so a pointer obtained earlier still refers to the
    // current preferences.
    EXPECT_EQ(testsupport::await(WStorageUtils::init()), prefs);
    testsupport::await(WStorageUtils::putInt(QStringLiteral("i"), 1));
    // A whole number on purpose: written to the file as plain 1 it would come back as an int, and
    // the two checks on "r" after the reload would fail.
    testsupport::await(WStorageUtils::putDouble(QStringLiteral("r"), 1.0));
    testsupport::await(WStorageUtils::putBool(QStringLiteral("b"), true));
    testsupport::await(WStorageUtils::putString(QStringLiteral("s"), QStringLiteral("ünï")));
    testsupport::await(WStorageUtils::putStringList(QStringLiteral("l"), { QStringLiteral("x"), QStringLiteral("y") }));
    testsupport::await(WStorageUtils::putMap(QStringLiteral("m"), Json { { "b", 2 }, { "a", 1 } }));

    // Without this the reads below would be answered from memory and say nothing about the file.
    restart();
    testsupport::await(WStorageUtils::init());
    EXPECT_EQ(WStorageUtils::getInt(QStringLiteral("i")), 1);
    // Kinds are not converted into each other: an int 1 is neither a double nor text, and reading
    // it as such yields nothing instead of throwing.
    EXPECT_EQ(WStorageUtils::getDouble(QStringLiteral("i")), std::nullopt);
    EXPECT_EQ(WStorageUtils::getString(QStringLiteral("i")), std::nullopt);
    EXPECT_EQ(WStorageUtils::getDouble(QStringLiteral("r")), 1.0);
    EXPECT_EQ(WStorageUtils::getInt(QStringLiteral("r")), std::nullopt);
    EXPECT_EQ(WStorageUtils::getBool(QStringLiteral("b")), true);
    EXPECT_EQ(WStorageUtils::getString(QStringLiteral("s")), QStringLiteral("ünï"));
    EXPECT_EQ(
        WStorageUtils::getStringList(QStringLiteral("l")), (QStringList { QStringLiteral("x"), QStringLiteral("y") }));
    // A map is stored as its JSON text, so getString can read it too. The keys keep the order of
    // insertion, "b" before "a", and are not sorted.
    EXPECT_EQ(WStorageUtils::getString(QStringLiteral("m")), QStringLiteral("{\"b\":2,\"a\":1}"));
    EXPECT_EQ(WStorageUtils::getMap(QStringLiteral("m"))->dump(), "{\"b\":2,\"a\":1}");
    EXPECT_EQ(WStorageUtils::getDynamic(QStringLiteral("i")), Json(1));
    // Exactly the six keys written above; no bookkeeping key may show up among them.
    EXPECT_EQ(WStorageUtils::getKeys().size(), 6);

    const auto permissions = QFileInfo(prefsPath()).permissions();
    // The owner can read and write, while group and others can do neither, because the file may
    // hold personal data such as the login id.
    EXPECT_TRUE(permissions.testFlag(QFileDevice::ReadOwner) && permissions.testFlag(QFileDevice::WriteOwner));
    EXPECT_FALSE(permissions
        & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
}

TEST_F(StorageUtils, GetMapYieldsNothingForBadText)
{
    testsupport::await(WStorageUtils::init());
    // "[1,2]" and the quoted text are valid JSON but not objects, so they count as bad just like
    // text that does not parse.
    const std::vector<std::pair<QString, bool>> cases {
        { QString(), false },
        { QStringLiteral("[1,2]"), false },
        { QStringLiteral("not json {"), false },
        { QStringLiteral("\"text\""), false },
        { QStringLiteral("{\"a\":1}"), true },
    };
    for (const auto& [text, isMap] : cases) {
        // Each round overwrites the same key, so a result left over from the previous text would
        // show up as a wrong answer.
        testsupport::await(WStorageUtils::putString(QStringLiteral("config"), text));
        EXPECT_EQ(WStorageUtils::getMap(QStringLiteral("config")).has_value(), isMap) << text.toStdString();
    }
    // Here the key exists but holds no text to parse; that gives the same empty result as a
    // missing key.
    testsupport::await(WStorageUtils::putInt(QStringLiteral("config"), 3));
    EXPECT_EQ(WStorageUtils::getMap(QStringLiteral("config")), std::nullopt);
    EXPECT_EQ(WStorageUtils::getMap(QStringLiteral("absent")), std::nullopt);
}

TEST_F(StorageUtils, RemoveClearAndLoginId)
{
    testsupport::await(WStorageUtils::init());
    // Written under its literal name, which ties removeLoginId to the key "login_id".
    testsupport::await(WStorageUtils::putString(QStringLiteral("login_id"), QStringLiteral("zub.abc")));
    testsupport::await(WStorageUtils::putString(QStringLiteral("other"), QStringLiteral("x")));
    testsupport::await(WStorageUtils::removeLoginId());
    EXPECT_EQ(WStorageUtils::getString(QStringLiteral("login_id")), std::nullopt);
    // Removing a key that was never set still reports success.
    EXPECT_TRUE(testsupport::await(WStorageUtils::remove(QStringLiteral("never-set"))));
    EXPECT_TRUE(testsupport::await(WStorageUtils::clear()));
    EXPECT_TRUE(WStorageUtils::getKeys().isEmpty());
    // Loads the file again to show that clear emptied it as well, and not only the memory.
    restart();
    testsupport::await(WStorageUtils::init());
    EXPECT_TRUE(WStorageUtils::getKeys().isEmpty());
}

TEST_F(StorageUtils, EverythingButInitFailsBeforeInit)
{
    // Direct reads throw at the call, while the writes below report the failure through their
    // future. Callers need to handle both ways.
    EXPECT_THROW(WStorageUtils::getString(QStringLiteral("a")), WStorageError);
    EXPECT_THROW(WStorageUtils::firstLaunch(), WStorageError);
    EXPECT_NE(awaitFailure(WStorageUtils::putString(QStringLiteral("a"), QStringLiteral("b"))), nullptr);
    EXPECT_NE(awaitFailure(WStorageUtils::increaseProcessCount()), nullptr);
    // A write refused before init must not leave a file behind.
    EXPECT_FALSE(QFile::exists(prefsPath()));
}

// Each damaged file keeps a name of its own: the first may hold the user's only preferences.
TEST_F(StorageUtils, MalformedFilesAreKeptAsideAndStartEmpty)
{
    // The preferences keep up to ten damaged files.
    constexpr int kMaxDamagedCopies = 10;
    const QString aside = prefsPath() + QStringLiteral(".bad");
    QList<QByteArray> contents;
    // Runs twelve rounds, two more than are kept, so the last rounds go past the limit.
    for (int n = 1; n <= kMaxDamagedCopies + 2; ++n) {
        // Odd rounds do not parse at all; even rounds are valid JSON with an array where an object
        // is needed. Both count as damaged.
        const QByteArray content = n % 2 ? QByteArray("{not json ") + QByteArray::number(n) : QByteArray("[1,2,3]");
        contents.append(content);
        // The memory must be dropped before the file is replaced, or init would have no reason to
        // read the new content.
        restart();
        QFile file(prefsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing flushes the bytes, so init sees the whole content.
        file.close();
        testsupport::await(WStorageUtils::init());
        EXPECT_TRUE(WStorageUtils::getKeys().isEmpty());
        // Preferences stay usable after a damaged start. The next round then overwrites the file
        // with damaged content again.
        EXPECT_TRUE(testsupport::await(WStorageUtils::putString(QStringLiteral("k"), QStringLiteral("v"))));
    }
    // The first copies stay as they were; past the limit the newest takes the last name.
    for (int n = 1; n <= kMaxDamagedCopies; ++n) {
        SCOPED_TRACE(n);
        // The first copy has no number and the second ends in ".2", so copy n matches contents[n -
        // 1] up to the limit.
        QFile copy(n == 1 ? aside : aside + QLatin1Char('.') + QString::number(n));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), n == kMaxDamagedCopies ? contents.last() : contents[n - 1]);
    }
    EXPECT_FALSE(QFile::exists(aside + QLatin1Char('.') + QString::number(kMaxDamagedCopies + 1)));
}
