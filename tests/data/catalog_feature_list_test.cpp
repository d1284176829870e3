/*
 * Checks the rows offered by the feature list: seven fixed ones in a set order, and a phone row
 * added at the end when role and configuration allow it. The role and configuration come through
 * callbacks that list() consults on each call, so changes show at once, while idToItem() keeps
 * what it built on first use. The last test runs the shared instance against mounted user and
 * configuration holders. Data resources and English texts are loaded before translated names are
 * compared.
 */
#include "data/catalog/app_message_keys.h"
#include "data/catalog/data_resources.h"
#include "data/catalog/feature_list_data.h"
#include "data/config/config_provider_extension.h"
#include "kit/i18n_fixture.h"
#include "kit/w_i18n.h"
#include "rest_fixture.h"

#include <gtest/gtest.h>

using nlohmann::ordered_json;

namespace {

// Keeps the row order, so comparing the result checks position as well as content. A row without
// an id throws and fails the test.
QStringList idsOf(const QList<ordered_json>& rows)
{
    QStringList ids;
    for (const ordered_json& row : rows)
        ids.append(QString::fromStdString(row.at("id").get<std::string>()));
    return ids;
}

const QStringList kFixedIds { "audio2", "pdf2", "text2", "youtube2", "image", "uploaded_audio2", "web" };

} // namespace

TEST(FeatureListData, SevenFixedRowsWithTranslatedTexts)
{
    initDataResources();
    kittest::useShippedEnglish();
    // With no callbacks set there is neither role nor configuration, and the list holds just the
    // fixed rows.
    const FeatureListData data({});
    const QList<ordered_json> rows = data.list();
    EXPECT_EQ(idsOf(rows), kFixedIds);
    const ordered_json& first = rows.first();
    // ordered_json keeps member order and compares it too, so this fixes the order of the fields
    // as well as their values.
    EXPECT_EQ(first,
        ordered_json({ { "id", "audio2" }, { "icon", "svgs/common/audio.svg" },
            { "name", wTr(Msg::sheetFeatureRecordAudio).toStdString() },
            { "description", wTr(Msg::sheetFeatureRecordAudioDesc).toStdString() } }));
    EXPECT_EQ(rows.last().at("icon"), "svgs/common/ios_link.svg");
    EXPECT_EQ(rows.last().at("description"), wTr(Msg::sheetFeaturePasteWebpageUrlDescription).toStdString());
    for (const ordered_json& row : rows) {
        EXPECT_FALSE(row.at("name").get<std::string>().empty());
        // A missing translation would show the key itself. rfind with position 0 returns 0 only
        // when the name starts with "sheet.", which is how such a key is caught.
        EXPECT_NE(row.at("name").get<std::string>().rfind("sheet.", 0), 0u) << row.dump();
    }
}

TEST(FeatureListData, PhoneRowForStudentsWhenEnabled)
{
    struct Case {
        const char* label;
        bool hasConfig;
        // A null flag leaves the setting out of the configuration, so the provider's own default
        // decides. This differs from hasConfig being false, where no provider is handed over at
        // all.
        ordered_json flag;
        std::optional<QString> role;
        bool phone;
    };
    // The role is needed in every case that shows the phone row. For a student, a missing
    // configuration object shows the row, but a present one without the flag hides it under the
    // empty deployment settings used here.
    const std::vector<Case> cases {
        { "student, flag true", true, true, "student", true },
        { "student, flag false", true, false, "student", false },
        { "other role, flag true", true, true, "business", false },
        { "no user holder", true, true, std::nullopt, false },
        { "student without configuration object", false, nullptr, "student", true },
        { "student, default flag outside the US", true, nullptr, "student", false },
    };
    for (const Case& c : cases) {
        ordered_json config = ordered_json::object();
        if (!c.flag.is_null())
            config["show_phone_call_feature"] = c.flag;
        ConfigEnvironment env;
        const DeploymentSettings none;
        // The environment holds a pointer to none, so none must stay alive as long as the provider
        // is used.
        env.deployment = &none;
        const ConfigProviderExtension provider(config, env);
        const FeatureListData data({
            .config = [&]() { return c.hasConfig ? std::optional(provider) : std::nullopt; },
            .roleId = [&]() { return c.role; },
        });
        const QStringList ids = idsOf(data.list());
        EXPECT_EQ(ids.size(), c.phone ? 8 : 7) << c.label;
        // The phone row may only be appended: the first seven ids keep their places whether it is
        // there or not.
        EXPECT_EQ(ids.mid(0, 7), kFixedIds) << c.label;
        if (c.phone) {
            EXPECT_EQ(ids.last(), "phone") << c.label;
            EXPECT_EQ(data.list().last().at("icon"), "svgs/common/phone.svg");
        }
    }
}

TEST(FeatureListData, IdToItemIsFixedAtItsFirstRead)
{
    std::optional<QString> role = QStringLiteral("business");
    const FeatureListData data({ .config = {}, .roleId = [&]() { return role; } });
    const ordered_json& first = data.idToItem();
    EXPECT_EQ(first.size(), 7u);
    EXPECT_EQ(first.at("pdf2").at("icon"), "svgs/common/upload.svg");
    EXPECT_FALSE(first.contains("phone"));

    // list() asks for the role again and grows to eight rows, but the map was built while the role
    // was "business" and stays without "phone". Use list() where the current role matters.
    role = QStringLiteral("student");
    EXPECT_EQ(data.list().size(), 8);
    EXPECT_FALSE(data.idToItem().contains("phone"));
}

namespace {

using FeatureListInstanceTest = resttest::RestFixture;

} // namespace

// The app's catalogue reads the user and the configuration from their mounted holders: nothing
// has to be handed to it at start for the phone row to show.
TEST_F(FeatureListInstanceTest, TheAppCatalogueReadsTheMountedUserAndConfiguration)
{
    initDataResources();
    kittest::useShippedEnglish();
    // Asks the shared instance for a new list on each call, so each check sees the holders as they
    // are at that moment.
    const auto hasPhone = [] { return idsOf(FeatureListData::instance().list()).contains(QStringLiteral("phone")); };
    EXPECT_FALSE(hasPhone()) << "no user holder: no role";

    mountConfig(ordered_json { { "show_phone_call_feature", true } });
    mountUser(QStringLiteral("feature-list-login"));
    ASSERT_TRUE(m_users->user());
    WUser user = *m_users->user();
    // Only the role of a copied user changes, and setUser publishes it, so the phone row appears
    // because of the role alone.
    user.role = QStringLiteral("student");
    m_users->setUser(user);
    EXPECT_TRUE(hasPhone());

    user.role = QStringLiteral("business");
    m_users->setUser(user);
    EXPECT_FALSE(hasPhone());

    // The role goes back to student first, so the row's absence afterwards can only come from the
    // flag being false.
    user.role = QStringLiteral("student");
    m_users->setUser(user);
    mountConfig(ordered_json { { "show_phone_call_feature", false } });
    EXPECT_FALSE(hasPhone());
}
