/*
 * Tests how the application learns who it is at start: its deployment identity, the device record,
 * the package data, and initApp, which brings these up together with the preference and box
 * stores. Much of that state is static and lives as long as the process, so the fixtures replace
 * the device and package sources before a test and put the defaults back afterwards. Stored values
 * are checked across a simulated restart, which keeps the files but needs the stores opened and
 * the fake source installed again. One test starts this same test program as a second process, to
 * check that two instances do not share the stores.
 */
#include "kit/app_config.h"
#include "kit/init_app.h"
#include "kit/store/w_disk_store.h"
#include "kit/store/w_key_value_store.h"
#include "kit/w_day_utils.h"
#include "kit/w_deployment_settings.h"
#include "kit/w_device_utils.h"
#include "kit/w_package_utils.h"
#include "kit/w_serialize_utils.h"

#include "kit_test_util.h"
#include "store_test_util.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

using kittest::awaitFailure;
using Json = nlohmann::ordered_json;

namespace {

// The answers are public fields, so a test can change them between two calls or make either of the
// two questions fail on its own.
class FakeDeviceSource : public WDeviceInfoSource {
public:
    std::optional<QLocale> locale = QLocale(QLocale::German, QLocale::Switzerland);
    bool localeThrows = false;
    bool machineThrows = false;
    // In order: model, system version, system GUID and computer name. The GUID is the first choice
    // for the device code, and the name is the fallback.
    WMachineInfo machine { QStringLiteral("Mac15,3"), QStringLiteral("15.1.1"), QStringLiteral("guid-1"),
        QStringLiteral("studio") };

    std::optional<QLocale> deviceLocale() override
    {
        if (localeThrows)
            throw std::runtime_error("no locale service");
        return locale;
    }
    // Being a coroutine, it keeps the exception in the task and raises it where the task is
    // awaited. deviceLocale above throws straight out of the call.
    QCoro::Task<WMachineInfo> machineInfo() override
    {
        if (machineThrows)
            throw std::runtime_error("device info unavailable");
        co_return machine;
    }
};

// Installs a fake device source and returns it (owned by WDeviceUtils).
FakeDeviceSource* installFakeSource()
{
    auto source = std::make_unique<FakeDeviceSource>();
    // Taken before the move empties source. The pointer is good until the next resetForTests
    // replaces the source, so a test that installs a new fake must use the newly returned pointer.
    FakeDeviceSource* raw = source.get();
    WDeviceUtils::resetForTests(std::move(source));
    return raw;
}

// The file is truncated if it exists, and closed when it goes out of scope, so the content can be
// read by others on return. A failed ASSERT leaves this helper only, and the test itself goes on,
// marked as failed.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name)
        , m_old(qgetenv(name))
        , m_had(qEnvironmentVariableIsSet(name))
    {
        // The old value has been read by the initialisers by now, so it is safe to overwrite it.
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // A variable that was set but empty is put back as empty, and one that was not set is
        // removed. m_old alone would not tell the two apart clearly.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

TEST(AppConfig, DerivedAddresses)
{
    struct Case {
        const char* base;
        const char* host;
        const char* ws;
    };
    for (const Case& c : { Case { "http://127.0.0.1:8080", "127.0.0.1:8080", "ws://127.0.0.1:8080/ws" },
             Case { "http://10.0.0.2:8080", "10.0.0.2:8080", "ws://10.0.0.2:8080/ws" },
             Case { "https://api.example.com", "api.example.com", "wss://api.example.com/ws" } }) {
        AppConfig::Identity identity;
        identity.apiBase = QString::fromLatin1(c.base);
        AppConfig::setIdentity(identity);
        EXPECT_EQ(AppConfig::apiHost(), QString::fromLatin1(c.host)) << c.base;
        EXPECT_EQ(AppConfig::wsBaseUrl(), QString::fromLatin1(c.ws)) << c.base;
        EXPECT_EQ(AppConfig::apiBaseUrl(), QString::fromLatin1(c.base) + QStringLiteral("/rest"));
    }
    EXPECT_EQ(AppConfig::appCode, QStringLiteral("zub"));
    // The identity is shared by the whole process, so it is emptied again for the tests that
    // follow.
    AppConfig::setIdentity({});
}

TEST(AppConfig, IdentityComesFromTheDeploymentFileAndTheServerFromTheEnvironment)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deployment.json"));
    writeFile(path,
        R"({"app_name":"Ostrel","support_email":"help@example.com","api_base":"https://api.example.com/","store_app_id":123})");
    {
        // The inner block limits the variable to these checks. The file path is read at each
        // load(), which lets the later parts point it elsewhere.
        ScopedEnv deployment("OSTREL_DEPLOYMENT", path.toUtf8());
        const auto identity = AppConfig::identityFrom(WDeploymentSettings::load());
        EXPECT_EQ(identity.appName, QStringLiteral("Ostrel"));
        EXPECT_EQ(identity.supportEmail, QStringLiteral("help@example.com"));
        EXPECT_EQ(identity.apiBase, QStringLiteral("https://api.example.com"));
        EXPECT_EQ(identity.storeAppId, QString()); // not a text
        EXPECT_EQ(identity.termsUrl, QString());

        // The file still names api.example.com, so this shows that the environment wins over the
        // file for the server address.
        ScopedEnv api("OSTREL_API_BASE", "http://127.0.0.1:8080");
        EXPECT_EQ(
            AppConfig::identityFrom(WDeploymentSettings::load()).apiBase, QStringLiteral("http://127.0.0.1:8080"));
    }
    // An empty path and a path to no file both load as settings without values, with no exception.
    for (const QByteArray& missing : { QByteArray(), dir.filePath(QStringLiteral("absent.json")).toUtf8() }) {
        ScopedEnv deployment("OSTREL_DEPLOYMENT", missing);
        EXPECT_EQ(WDeploymentSettings::load().text("app_name"), QString());
    }
    // Valid JSON, but a list where an object is needed. It is treated like a missing file.
    writeFile(path, "[1,2]");
    ScopedEnv deployment("OSTREL_DEPLOYMENT", path.toUtf8());
    EXPECT_EQ(WDeploymentSettings::load().text("app_name"), QString());
}

class DeviceUtils : public kittest::StoreFixture {
protected:
    void TearDown() override
    {
        // The fake source and the kept record go first, then the stores below them are taken down
        // by the base fixture.
        WDeviceUtils::resetForTests();
        kittest::StoreFixture::TearDown();
    }
};

TEST_F(DeviceUtils, FirstRunStoresTheGuidAndLaterRunsKeepIt)
{
    // The preferences must be open before the device record is built, or the device code could be
    // neither read nor stored.
    testsupport::await(WStorageUtils::init());
    FakeDeviceSource* source = installFakeSource();
    // Before init() there is no record, and the locale falls back to en_US. The same questions are
    // asked again below, once the record exists.
    EXPECT_EQ(WDeviceUtils::locale(), QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_FALSE(WDeviceUtils::isTablet());

    const WDeviceData first = testsupport::await(WDeviceUtils::init());
    EXPECT_EQ(first.deviceCode, QStringLiteral("guid-1"));
    EXPECT_EQ(first.language, QStringLiteral("de"));
    EXPECT_EQ(first.country, QStringLiteral("CH"));
    EXPECT_EQ(WDeviceUtils::locale().name(), QStringLiteral("de_CH"));
    EXPECT_TRUE(WDeviceUtils::isTablet());
    // The code is written under this key at the first run, and later runs read it back from here.
    EXPECT_EQ(WStorageUtils::getString(QStringLiteral("w_dvcode")), QStringLiteral("guid-1"));
    // Later calls yield the kept record without asking the platform again.
    source->machine.systemGuid = QStringLiteral("changed");
    EXPECT_EQ(testsupport::await(WDeviceUtils::init()).deviceCode, QStringLiteral("guid-1"));
    EXPECT_EQ(testsupport::await(WDeviceUtils::init()).deviceCode, QStringLiteral("guid-1"));
    EXPECT_EQ(WDeviceUtils::deviceData()->deviceCode, QStringLiteral("guid-1"));

    // Next run: another GUID and name, the stored code wins.
    restart();
    // The restart closed the preferences but kept their file, so opening them again brings the
    // stored code back.
    testsupport::await(WStorageUtils::init());
    source = installFakeSource();
    // Both the GUID and the name are changed, so neither source could give guid-1 by chance.
    source->machine.systemGuid = QStringLiteral("guid-2");
    source->machine.computerName = QStringLiteral("renamed");
    EXPECT_EQ(testsupport::await(WDeviceUtils::init()).deviceCode, QStringLiteral("guid-1"));
}

TEST_F(DeviceUtils, WithoutGuidTheComputerNameAndWithoutLocaleEmptyCodes)
{
    testsupport::await(WStorageUtils::init());
    FakeDeviceSource* source = installFakeSource();
    // With no GUID, the computer name "studio" becomes the device code.
    source->machine.systemGuid.clear();
    source->locale = std::nullopt;
    const WDeviceData data = testsupport::await(WDeviceUtils::init());
    EXPECT_EQ(data.deviceCode, QStringLiteral("studio"));
    EXPECT_EQ(data.language, QString());
    EXPECT_EQ(data.country, QString());
    // The record keeps empty language and country codes, while locale() still gives a usable
    // en_US. The two are meant to differ when the platform reports no locale.
    EXPECT_EQ(WDeviceUtils::locale().name(), QStringLiteral("en_US"));
    EXPECT_EQ(WDeviceUtils::i18nLocale().name(), QStringLiteral("en_US"));
    // Until it is set, the translation locale is the same as the device's; from here it has its
    // own value.
    WDeviceUtils::setI18nLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    EXPECT_EQ(WDeviceUtils::i18nLocale().name(), QStringLiteral("ja_JP"));

    // Compared as text, so the order of the keys counts as well as their values. Empty fields are
    // written out, not left away.
    EXPECT_EQ(data.toString(),
        QStringLiteral(R"({"device":"Mac15,3","device_code":"studio","platform":"mac","system_version":"15.1.1",)"
                       R"("utsname_version":"","language":"","country":""})"));
}

TEST_F(DeviceUtils, LocaleFailureIsSwallowedButMachineFailureFailsInit)
{
    // Preferences not open yet: the code is not read or stored, and the record is still built.
    FakeDeviceSource* source = installFakeSource();
    source->localeThrows = true;
    const WDeviceData data = testsupport::await(WDeviceUtils::init());
    EXPECT_EQ(data.deviceCode, QStringLiteral("guid-1"));
    EXPECT_EQ(data.language, QString());

    // Installing a new source drops the record made above, so the empty result below comes from
    // the failed init and not from an earlier success.
    source = installFakeSource();
    source->machineThrows = true;
    EXPECT_NE(awaitFailure(WDeviceUtils::init()), nullptr);
    EXPECT_FALSE(WDeviceUtils::deviceData().has_value());
    // With no record the version counts as 9999, higher than any real one, so the check for
    // version 26 answers yes.
    EXPECT_EQ(WDeviceUtils::osVersion(), 9999);
    EXPECT_TRUE(WDeviceUtils::isIos26());
}

TEST(WDeviceUtils, OsVersionRule)
{
    // The part after the last dot is dropped before the number is read: 15.1.1 gives 15.1 and 15.1
    // gives 15. A text without a dot is read whole, and so is .5, where the only dot comes first.
    // 12.x.1 leaves 12.x, which is no number, so it gives 9999 as an empty text does.
    const std::pair<const char*, double> cases[] = {
        { "15.1.1", 15.1 },
        { "15.1", 15 },
        { "15", 15 },
        { "", 9999 },
        { "abc", 9999 },
        { "26.0", 26 },
        { ".5", 0.5 },
        { "12.x.1", 9999 },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_DOUBLE_EQ(WDeviceUtils::osVersionOf(QString::fromLatin1(text)), expected) << text;
}

TEST(WLinuxDeviceInfoSource, ReadsDmiAndKeysTheMachineId)
{
    QTemporaryDir dir;
    const QString dmi = dir.filePath(QStringLiteral("product_name"));
    const QString machineId = dir.filePath(QStringLiteral("machine-id"));
    writeFile(dmi, "ThinkPad X1\n");
    // Both files end in a line break, as the real ones do. The expected values have none, so the
    // source has to trim it.
    writeFile(machineId, "0123456789abcdef0123456789abcdef\n");

    WLinuxDeviceInfoSource source(dmi, machineId);
    const WMachineInfo info = testsupport::await(source.machineInfo());
    EXPECT_EQ(info.model, QStringLiteral("ThinkPad X1"));
    // 64 characters are 32 bytes in hex, the size of a SHA-256 result.
    EXPECT_EQ(info.systemGuid.size(), 64);
    // The machine id itself must not appear in the GUID, since the GUID is stored and used outside
    // this class.
    EXPECT_FALSE(info.systemGuid.contains(QStringLiteral("0123456789abcdef")));
    EXPECT_EQ(info.systemGuid, WLinuxDeviceInfoSource::guidOfMachineId("0123456789abcdef0123456789abcdef"));
    // A bare SHA-256 of the id would be the same in every program that hashes it so. The result
    // must differ from that.
    EXPECT_NE(info.systemGuid,
        QString::fromLatin1(
            QCryptographicHash::hash("0123456789abcdef0123456789abcdef", QCryptographicHash::Sha256).toHex()));
    EXPECT_FALSE(info.computerName.isEmpty());

    // Files that are not there give empty fields and no exception, which leaves room for the
    // fallback to the computer name.
    WLinuxDeviceInfoSource missing(dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("none2")));
    const WMachineInfo bare = testsupport::await(missing.machineInfo());
    EXPECT_EQ(bare.model, QString());
    EXPECT_EQ(bare.systemGuid, QString());
}

TEST(WPackageUtils, FailureYieldsNothingAndSuccessIsKept)
{
    WPackageUtils::resetForTests([]() -> QCoro::Task<WPackageInfo> {
        // The co_return below is not reached, but it makes the lambda a coroutine, so the
        // exception travels in the task instead of leaving the call at once.
        throw std::runtime_error("no package data");
        co_return WPackageInfo {};
    });
    // The failure ends inside init(): the caller gets nothing, and no package data is kept.
    EXPECT_EQ(testsupport::await(WPackageUtils::init()), std::nullopt);
    EXPECT_FALSE(WPackageUtils::packageInfo().has_value());

    // Counts how often the reader runs. Two init() calls must read once, so the second answer
    // comes from the kept value.
    int reads = 0;
    WPackageUtils::resetForTests([&reads]() -> QCoro::Task<WPackageInfo> {
        ++reads;
        co_return WPackageInfo { QStringLiteral("Ostrel"), QStringLiteral("app.ostrel"), QStringLiteral("2.3.0"),
            QStringLiteral("230") };
    });
    EXPECT_EQ(testsupport::await(WPackageUtils::init())->version, QStringLiteral("2.3.0"));
    EXPECT_EQ(testsupport::await(WPackageUtils::init())->buildNumber, QStringLiteral("230"));
    EXPECT_EQ(reads, 1);
    // Also lets go of the lambda, which refers to the local counter, before that counter
    // disappears.
    WPackageUtils::resetForTests();
}

TEST(WSerializeUtils, TryParseAndParseList)
{
    EXPECT_EQ(WSerializeUtils::tryParse(QString()), std::nullopt);
    EXPECT_EQ(WSerializeUtils::tryParse(QStringLiteral("{bad")), std::nullopt);
    // The number stays a floating-point one: 1.0 is not turned into 1 on the way through.
    EXPECT_EQ(WSerializeUtils::tryParse(QStringLiteral("1.0"))->dump(), "1.0");
    // Valid JSON that is not a list gives an empty list, the same as empty or broken text.
    EXPECT_TRUE(WSerializeUtils::parseList(QStringLiteral(R"({"a":1})")).empty());
    EXPECT_TRUE(WSerializeUtils::parseList(QString()).empty());
    EXPECT_TRUE(WSerializeUtils::parseList(QStringLiteral("[1,")).empty());
    EXPECT_EQ(WSerializeUtils::parseList<QString>(QStringLiteral(R"(["a","b"])")), (std::vector<QString> { "a", "b" }));
    EXPECT_EQ(WSerializeUtils::parseList<int>(QStringLiteral("[1,2]")), (std::vector<int> { 1, 2 }));
    // A wrong element type is not forgiven in the way broken text is: the number in a list of
    // strings throws.
    EXPECT_THROW(WSerializeUtils::parseList<QString>(QStringLiteral("[1]")), nlohmann::ordered_json::type_error);
}

// Prepares sources and a deployment file but does not call initApp. Each test does so itself,
// after arranging the failure or the folder it wants to see.
class InitApp : public kittest::StoreFixture {
protected:
    void SetUp() override
    {
        kittest::StoreFixture::SetUp();
        // Installed after the base SetUp and kept in a member, so a test can still change the
        // answers before initApp asks for them.
        m_source = installFakeSource();
        WPackageUtils::resetForTests([]() -> QCoro::Task<WPackageInfo> {
            WPackageInfo info;
            info.version = QStringLiteral("1.2.3");
            co_return info;
        });
        const QString deployment = path(QStringLiteral("deployment.json"));
        writeFile(deployment, R"({"app_name":"Ostrel","api_base":"https://api.example.com"})");
        // Held by a pointer because the variable must last from here through the test body, and
        // must be released in TearDown at a chosen moment.
        m_env = std::make_unique<ScopedEnv>("OSTREL_DEPLOYMENT", deployment.toUtf8());
    }
    void TearDown() override
    {
        // initApp changes the formatting locale for the whole process, so it is set back to the
        // value the next test expects to start from.
        WDayUtils::setDefaultLocale(QStringLiteral("en_US"));
        m_env.reset();
        WDeviceUtils::resetForTests();
        WPackageUtils::resetForTests();
        AppConfig::setIdentity({});
        kittest::StoreFixture::TearDown();
    }

    // Not owned here, and no longer valid once TearDown has reset WDeviceUtils.
    FakeDeviceSource* m_source = nullptr;
    std::unique_ptr<ScopedEnv> m_env;
};

TEST_F(InitApp, OpensEverythingAndSetsTheFormattingLocale)
{
    // Checked first, because the change to de_CH below proves something only if the locale was
    // different before.
    ASSERT_EQ(WDayUtils::defaultLocale(), QStringLiteral("en_US"));
    testsupport::await(initApp());
    // The kit's compiled-in translations, and dates formatted in the device's locale.
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral(":/packages/zelk_utils/assets/translations/en.json")));
    EXPECT_EQ(WDayUtils::defaultLocale(), QStringLiteral("de_CH"));
    EXPECT_EQ(WDayUtils::hm(QDateTime(QDate(2024, 3, 5), QTime(9, 5))), QStringLiteral("09:05"));
    EXPECT_EQ(AppConfig::appName(), QStringLiteral("Ostrel"));
    // Reached through the deployment file of SetUp, so initApp must have loaded the identity:
    // https in the file becomes wss here.
    EXPECT_EQ(AppConfig::wsBaseUrl(), QStringLiteral("wss://api.example.com/ws"));
    EXPECT_TRUE(WStorageUtils::isReady());
    EXPECT_TRUE(WBoxStore::instance().isStarted());
    EXPECT_EQ(WPackageUtils::packageInfo()->version, QStringLiteral("1.2.3"));
    EXPECT_EQ(WDeviceUtils::deviceData()->deviceCode, QStringLiteral("guid-1"));
    EXPECT_EQ(WStorageUtils::getString(QStringLiteral("w_dvcode")), QStringLiteral("guid-1"));
}

namespace {

// A file that cannot be opened gives a marker text, so it is not taken for one that exists but is
// empty.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// The second start runs as a real second process over the same folders while this one holds
// the stores: it says so in one line and leaves without touching them, and every write of the
// first instance survives.
TEST_F(InitApp, ASecondInstanceLeavesTheStoresAlone)
{
    testsupport::await(initApp());
    ASSERT_TRUE(testsupport::await(WStorageUtils::putString(QStringLiteral("first"), QStringLiteral("1"))));
    WKeyValueStore kv;
    testsupport::await(kv.setItem(QStringLiteral("ytb_1"), QStringLiteral("x")));
    // Taken after both stores were written, while this instance still holds them. The comparison
    // below is byte by byte.
    const QByteArray prefsBefore = fileBytes(prefsPath());
    const QByteArray boxesBefore = fileBytes(boxesPath());

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The folder and HOME travel under names of their own. The child runs the same fixture first,
    // and then moves itself onto these folders in its test body.
    environment.insert(QStringLiteral("OSTREL_SECOND_INSTANCE_DIR"), m_dir.path());
    environment.insert(QStringLiteral("OSTREL_SECOND_INSTANCE_HOME"), qEnvironmentVariable("HOME"));
    second.setProcessEnvironment(environment);
    // The child is this very test program, limited by the filter to the one test that plays the
    // second instance.
    second.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=InitApp.SecondInstanceRun") });
    ASSERT_TRUE(second.waitForFinished(120000));
    const QString out = QString::fromUtf8(second.readAllStandardOutput());
    const QString err = QString::fromUtf8(second.readAllStandardError());
    EXPECT_EQ(second.exitCode(), 0) << out.toStdString() << err.toStdString();
    // The exit code is not enough: a skipped test also ends with 0. This line appears only if the
    // child's test really ran and passed.
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
    // Comparing the whole filtered list demands exactly one such line. A repeated message would
    // fail as much as a missing one.
    EXPECT_EQ(err.split(QLatin1Char('\n')).filter(QStringLiteral("already running")),
        QStringList { QStringLiteral("OstrelTest is already running.") });

    EXPECT_EQ(fileBytes(prefsPath()), prefsBefore);
    EXPECT_EQ(fileBytes(boxesPath()), boxesBefore);
    // Shows that the first instance can still write after the second has left. The restart below
    // then reads from the files and not from memory.
    ASSERT_TRUE(testsupport::await(WStorageUtils::putString(QStringLiteral("after"), QStringLiteral("2"))));
    restart();
    testsupport::await(WStorageUtils::init());
    EXPECT_EQ(WStorageUtils::getString(QStringLiteral("first")), QStringLiteral("1"));
    EXPECT_EQ(WStorageUtils::getString(QStringLiteral("after")), QStringLiteral("2"));
    EXPECT_EQ(testsupport::await(WKeyValueStore().getItem(QStringLiteral("ytb_1"))), QStringLiteral("x"));
}

// The second instance of the test above; runs only when started by it.
TEST_F(InitApp, SecondInstanceRun)
{
    const QString folder = qEnvironmentVariable("OSTREL_SECOND_INSTANCE_DIR");
    // In an ordinary run of all tests the variable is unset, and there is no first instance to run
    // against.
    if (folder.isEmpty())
        GTEST_SKIP() << "run by ASecondInstanceLeavesTheStoresAlone";
    // The first instance's folders: the same app data folder (the lock) and the same store files.
    qputenv("HOME", qgetenv("OSTREL_SECOND_INSTANCE_HOME"));
    // Done after SetUp, so these paths replace the child's own. initApp below then meets the files
    // the first process has open.
    WStorageUtils::resetForTests(QDir(folder).filePath(QStringLiteral("prefs.json")));
    WBoxStore::resetInstanceForTests(QDir(folder).filePath(QStringLiteral("boxes.sqlite")));
    // The exception must come before the stores are opened, which the two checks after it confirm.
    EXPECT_THROW(testsupport::await(initApp()), WAppAlreadyRunning);
    EXPECT_FALSE(WStorageUtils::isReady());
    EXPECT_FALSE(WBoxStore::instance().isStarted());
}

TEST_F(InitApp, NeverFailsWithAnUnreadablePreferencesFile)
{
    // A folder where the file should be: it cannot be read as a file at all.
    ASSERT_TRUE(QDir().mkpath(prefsPath()));
    testsupport::await(initApp());
    EXPECT_TRUE(WStorageUtils::isReady());
    // The device code was stored during initApp, so the preferences were usable by then and not
    // just marked as ready.
    EXPECT_TRUE(WStorageUtils::getKeys().contains(QStringLiteral("w_dvcode")));
    // Writing succeeds even though a folder stood at the path of the file when the application
    // started.
    EXPECT_TRUE(testsupport::await(WStorageUtils::putString(QStringLiteral("k"), QStringLiteral("v"))));
}

TEST_F(InitApp, NeverFailsWhenStepsFail)
{
    // Two separate steps are made to fail in one start, the device record and the box store. The
    // preferences and the package data must come up regardless.
    m_source->machineThrows = true;
    // The box store cannot open: its folder would have to be inside a plain file.
    writeFile(path(QStringLiteral("blocker")), "x");
    WBoxStore::resetInstanceForTests(path(QStringLiteral("blocker/boxes.sqlite")));
    testsupport::await(initApp());
    EXPECT_FALSE(WDeviceUtils::deviceData().has_value());
    // The other steps still ran.
    EXPECT_TRUE(WStorageUtils::isReady());
    EXPECT_TRUE(WPackageUtils::packageInfo().has_value());
}

TEST_F(InitApp, ClearCacheDeletesEveryBoxAndPreferenceEvenAfterAStoreWasClosed)
{
    testsupport::await(initApp());
    auto toJson = [](const QString& s) { return Json(s.toStdString()); };
    auto fromJson = [](const Json& j) { return QString::fromStdString(j.get<std::string>()); };
    // Values here are plain texts, not objects: only the box content counts in this test.
    auto key = [](const QString& s) { return s; };
    // Two boxes that differ in one point: one stays open and the other is closed before clearing.
    // Both must end up empty.
    WDiskStore<QString> open(QStringLiteral("cc_open"), toJson, fromJson, key);
    WDiskStore<QString> closed(QStringLiteral("cc_closed"), toJson, fromJson, key);
    testsupport::await(open.setItem(QStringLiteral("a")));
    testsupport::await(closed.setItem(QStringLiteral("b")));
    // After this the box is no longer in use, yet its content is still stored. Clearing has to
    // cover more than the open boxes.
    testsupport::await(closed.close());
    WKeyValueStore kv;
    testsupport::await(kv.setItem(QStringLiteral("ytb_1"), QStringLiteral("x")));
    testsupport::await(WStorageUtils::putString(QStringLiteral("login_id"), QStringLiteral("zub.1")));

    testsupport::await(AppConfig::clearCache());
    EXPECT_TRUE(WStorageUtils::getKeys().isEmpty());
    EXPECT_EQ(testsupport::await(open.length()), 0);
    EXPECT_EQ(testsupport::await(closed.length()), 0);
    // Asked through a new object, so the answer does not lean on anything the first one may hold.
    EXPECT_EQ(testsupport::await(WKeyValueStore().getItem(QStringLiteral("ytb_1"))), std::nullopt);
}
