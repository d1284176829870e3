/*
 * Checks what initLocalesAndPaths puts in place at start: the interface language, its texts, the
 * locale in the device record and the application paths. The fixture prepares storage and three
 * small translation files; a test then stores its values, runs the start and compares the results.
 * Stored values must be written before the start call, which reads them.
 */
#include "i18n_fixture.h"
#include "store_test_util.h"

#include "kit/store/w_storage_utils.h"
#include "kit/w_day_utils.h"
#include "kit/w_device_utils.h"
#include "kit/w_interface_start.h"
#include "kit/w_locale_utils.h"
#include "kit/w_path_utils.h"

#include "support/wait.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

class InterfaceStartTest : public kittest::StoreFixture {
protected:
    void SetUp() override
    {
        kittest::StoreFixture::SetUp();
        QCoro::waitFor(WStorageUtils::init());
        WLocaleUtils::instance().resetForTesting();
        WDeviceUtils::resetForTests();
        m_files.kit("en", R"({"hello": "Hello"})");
        m_files.kit("ko", R"({"hello": "안녕하세요"})");
        m_files.kit("ja", R"({"hello": "こんにちは"})");
    }
    void TearDown() override
    {
        WLocaleUtils::instance().resetForTesting();
        WDeviceUtils::resetForTests();
        kittest::StoreFixture::TearDown();
    }

    // As a member it sets the temporary asset root before SetUp writes the files, and restores the
    // usual root only after TearDown.
    kittest::TranslationFiles m_files;
};

} // namespace

TEST_F(InterfaceStartTest, StoredLanguageReachesTextsAndTheDeviceRecordOnce)
{
    QCoro::waitFor(WStorageUtils::putString("sys_lang", "ko-KR"));
    QCoro::waitFor(WStorageUtils::putString("login_id", "zub.device-1234"));
    QCoro::waitFor(initLocalesAndPaths());

    WLocaleUtils& locales = WLocaleUtils::instance();
    EXPECT_EQ(locales.language().toLanguageTag(), "ko-KR");
    EXPECT_EQ(wTr("hello"_L1), "안녕하세요");
    EXPECT_EQ(startInterfaceLanguageTag(), "ko-KR");
    EXPECT_EQ(WDeviceUtils::i18nLocale().name(), "ko_KR");
    EXPECT_TRUE(QFileInfo(WPathUtils::instance().applicationDirectoryPath()).isDir());
    // The expected folder name matches the last eight characters of the login id, "ice-1234", with
    // the hyphen turned into an underscore.
    EXPECT_EQ(WPathUtils::instance().applicationDirectoryWithUserNamespace(),
        WPathUtils::instance().applicationDirectoryPath() + "/ice_1234");

    // A switch changes texts and the stored choice, not the device record of this run.
    QCoro::waitFor(locales.setStartLocale(WLocale("ja", "JP")));
    EXPECT_EQ(wTr("hello"_L1), "こんにちは");
    // The stored choice is polled because it may be written after setStartLocale has finished.
    EXPECT_TRUE(testsupport::waitUntil([] { return WStorageUtils::getString("sys_lang") == "ja-JP"; }));
    EXPECT_EQ(WDeviceUtils::i18nLocale().name(), "ko_KR");
    EXPECT_EQ(startInterfaceLanguageTag(), "ko-KR");
}

TEST_F(InterfaceStartTest, WithoutAStoredChoiceTheDeviceLocaleDecides)
{
    // Before the device data is read the device locale is en-US.
    QCoro::waitFor(initLocalesAndPaths());
    EXPECT_EQ(WLocaleUtils::instance().language().toLanguageTag(), "en-US");
    EXPECT_EQ(WDeviceUtils::i18nLocale().name(), "en_US");
    // Falling back to the device locale must not be saved as if the user had chosen it.
    EXPECT_FALSE(WStorageUtils::getString("sys_lang"));
}
