/*
 * Covers the path a skill takes from a bundled file to the chat agent: finding ids in asset paths,
 * parsing front matter and metadata, applying the user's on and off choices, and offering the
 * result as one tool. SkillLoader takes a list of ids and a reading function, so most tests feed
 * it text from memory. SkillProvider holds the choices and needs the skill catalogue to know the
 * defaults. The tool reaches the provider through WKeys, which is why the fixture mounts and
 * unmounts it.
 */
#include "chat_fixture.h"

#include "chat/agent/skill_loader.h"
#include "chat/agent/skill_provider.h"
#include "chat/agent/skill_tool.h"
#include "chat/recipes/recipes.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_keys.h"

#include <QMap>
#include <QWidget>

using namespace chattest;

namespace {

using Json = nlohmann::ordered_json;

// Skill files in memory, by id.
std::shared_ptr<SkillLoader> loaderOf(const QMap<QString, QString>& files)
{
    // The lambda keeps its own copy of the map, so the loader can outlive the caller's.
    // QMap::keys() is sorted, which fixes the order of the ids. An id without a file gives
    // nullopt, not an empty text.
    return std::make_shared<SkillLoader>(files.keys(), [files](const QString& id) -> std::optional<QString> {
        if (!files.contains(id))
            return std::nullopt;
        return files.value(id);
    });
}

QString skillFile(const QString& metadata, const QString& body = QStringLiteral("Do it.\n"))
{
    // The metadata goes in front of the closing line and has to end with a line feed if it holds
    // anything; "metadata: 3" without one would run into the dashes.
    return QStringLiteral("---\nname: N\ndescription: D\n") + metadata + QStringLiteral("---\n") + body;
}

class AgentSkillsTest : public ChatFixture {
protected:
    // The provider is unmounted before it is destroyed, so WKeys does not keep a pointer to a dead
    // object. It may be null, since a test need not call mountProvider.
    void TearDown() override
    {
        if (provider)
            WKeys::instance().unmount(provider.get());
        WKeys::instance().navigatorKey.unmount(&navigator);
        provider.reset();
        ChatFixture::TearDown();
    }
    // The navigator is mounted first, then the provider. The reference stays valid until TearDown;
    // a second call in one test would replace the provider behind it.
    SkillProvider& mountProvider()
    {
        WKeys::instance().navigatorKey.mount(&navigator);
        provider = std::make_unique<SkillProvider>();
        WKeys::instance().mount(provider.get());
        return *provider;
    }
    QWidget navigator;
    std::unique_ptr<SkillProvider> provider;
};

} // namespace

TEST(AgentSkills, DiscoveryKeepsOneFolderDeepSkillFilesSorted)
{
    // Just a and b qualify. A SKILL.md directly under skills has no folder, a/b/SKILL.md is one
    // folder too deep, c holds another file name, other/ is outside the root, and "skills//" has
    // an empty folder name. b is given twice and comes out once.
    EXPECT_EQ(skills::discoverBundledSkillIds({ "assets/skills/b/SKILL.md", "assets/skills/SKILL.md",
                  "assets/skills/a/b/SKILL.md", "assets/skills/a/SKILL.md", "assets/skills/b/SKILL.md",
                  "assets/skills/c/README.md", "other/skills/d/SKILL.md", "assets/skills//SKILL.md" }),
        QStringList({ "a", "b" }));
    initChatResources();
    const QStringList shipped = skills::discoverBundledSkillIds(skills::bundledAssetPaths());
    EXPECT_EQ(shipped, QStringList({ "public-holidays", "weather", "web-research" }));
    // Every shipped skill loads, needs no permission and is on by default.
    SkillLoader loader(shipped, skills::readBundledSkillMd);
    const QList<SkillDef> loaded = loader.discoverSkills();
    // discoverSkills leaves out files it cannot parse, so equal sizes mean that none of the
    // shipped ones was dropped.
    ASSERT_EQ(loaded.size(), shipped.size());
    for (const SkillDef& skill : loaded) {
        EXPECT_FALSE(skill.body.isEmpty()) << skill.id.toStdString();
        EXPECT_TRUE(skill.emoji.has_value()) << skill.id.toStdString();
        EXPECT_EQ(skill.permissionKey, std::nullopt) << skill.id.toStdString();
    }
}

TEST(AgentSkills, FrontMatterIsFoundOnlyInItsExactForm)
{
    // The front matter starts on the first line, uses bare line feeds, and has a line feed after
    // its closing dashes. It must be a map in which name and description are both text: 12 is a
    // number and is refused, '12' in quotes is text and loads.
    const struct {
        const char* name;
        QString text;
        bool loads;
    } cases[] = {
        { "plain", "---\nname: A\ndescription: B\n---\n  Body\n", true },
        { "no front matter", "# Just a body\n", false },
        { "empty front matter", "---\n---\nBody\n", false },
        { "carriage returns", "---\r\nname: A\r\ndescription: B\r\n---\r\nBody\r\n", false },
        { "closing line last without line feed", "---\nname: A\ndescription: B\n---", false },
        { "name not text", "---\nname: 12\ndescription: B\n---\nBody\n", false },
        { "quoted number is text", "---\nname: '12'\ndescription: ''\n---\nBody\n", true },
        { "description missing", "---\nname: A\n---\nBody\n", false },
        { "bad yaml", "---\nname: [A\ndescription: B\n---\nBody\n", false },
        { "front matter a list", "---\n- a\n- b\n---\nBody\n", false },
    };
    for (const auto& c : cases) {
        SkillLoader loader({ "x" }, [&c](const QString&) { return std::optional<QString>(c.text); });
        // A file that does not parse is left out of the result without an exception, bad YAML
        // included.
        EXPECT_EQ(loader.discoverSkills().size(), c.loads ? 1 : 0) << c.name;
    }
    SkillLoader loader({ "x" }, [](const QString&) {
        return std::optional<QString>("---\nname: A\ndescription: B\n---\n\n  Follow these steps.\n\n");
    });
    const SkillDef skill = loader.loadSkill("x");
    // The body is trimmed at both ends: the blank line and two blanks in front go, as do the line
    // feeds after it.
    EXPECT_EQ(skill.body, "Follow these steps.");
    EXPECT_EQ(skill.emoji, std::nullopt);
    EXPECT_TRUE(skill.defaultEnabled);
    try {
        // Asking for one skill by id throws when it is missing, unlike discovery, which skips.
        // ADD_FAILURE catches the case where nothing is thrown.
        loader.loadSkill("y");
        ADD_FAILURE() << "no error";
    } catch (const DefNotFoundError& error) {
        EXPECT_EQ(error.toString(), "Skill not found: y");
        EXPECT_EQ(error.kind, "skill");
    }
    // The parser itself throws on broken YAML; the skipping seen in the table above belongs to
    // discoverSkills.
    EXPECT_THROW(skills::parseDefinition("---\nname: [A\n---\nBody"), std::exception);
}

TEST(AgentSkills, MetadataIsReadFromOstclawThenTheFirstMapThatHoldsIt)
{
    // Rows differ in where a value sits and in its type. A value under ostclaw comes first, and a
    // permission key present there but empty still ends the search, so calendar in the other map
    // is not used. Permission text is trimmed and lower-cased: 'Reminders ' gives reminders.
    // Enabled counts only as a YAML boolean: False switches off, while yes and 'false' are text
    // and leave the default, on. In "first usable map" the text 'no' is passed over and b's false
    // is taken.
    const struct {
        const char* name;
        QString metadata;
        std::optional<QString> emoji;
        bool enabled;
        std::optional<QString> permission;
    } cases[] = {
        { "none", "", std::nullopt, true, std::nullopt },
        { "metadata not a map", "metadata: 3\n", std::nullopt, true, std::nullopt },
        { "ostclaw", "metadata:\n  emoji: '🔔'\n  ostclaw:\n    enabled: false\n    permission: true\n", "🔔", false,
            "x" },
        { "text permission", "metadata:\n  ostclaw:\n    permission: 'Reminders '\n", std::nullopt, true, "reminders" },
        { "Calendar", "metadata:\n  ostclaw:\n    permission: Calendar\n", std::nullopt, true, "calendar" },
        { "false permission", "metadata:\n  ostclaw:\n    permission: false\n", std::nullopt, true, std::nullopt },
        { "empty permission under ostclaw wins",
            "metadata:\n  other:\n    permission: calendar\n  ostclaw:\n    permission:\n", std::nullopt, true,
            std::nullopt },
        { "other map", "metadata:\n  other:\n    emoji: '📅'\n    enabled: false\n    permission: calendar\n", "📅",
            false, "calendar" },
        { "first usable map",
            "metadata:\n  a:\n    emoji: ''\n    enabled: 'no'\n  b:\n    emoji: '⭐'\n    enabled: false\n", "⭐", false,
            std::nullopt },
        { "quoted false is text", "metadata:\n  ostclaw:\n    enabled: 'false'\n", std::nullopt, true, std::nullopt },
        { "capital False is a boolean", "metadata:\n  ostclaw:\n    enabled: False\n", std::nullopt, false,
            std::nullopt },
        { "yes is text", "metadata:\n  ostclaw:\n    enabled: yes\n", std::nullopt, true, std::nullopt },
        { "permission list", "metadata:\n  ostclaw:\n    permission: [a]\n", std::nullopt, true, std::nullopt },
    };
    for (const auto& c : cases) {
        const QString id = QStringLiteral("x");
        SkillLoader loader({ id }, [&c](const QString&) { return std::optional<QString>(skillFile(c.metadata)); });
        const QList<SkillDef> loaded = loader.discoverSkills();
        // Asserted, not expected, because the lines below index the first element.
        ASSERT_EQ(loaded.size(), 1) << c.name;
        EXPECT_EQ(loaded[0].emoji, c.emoji) << c.name;
        EXPECT_EQ(loaded[0].defaultEnabled, c.enabled) << c.name;
        EXPECT_EQ(loaded[0].permissionKey, c.permission) << c.name;
    }
    // true gives the skill's own id, lower-cased.
    SkillLoader upper({ "MySkill" }, [](const QString&) {
        return std::optional<QString>(skillFile("metadata:\n  ostclaw:\n    permission: true\n"));
    });
    // value(0) gives a default SkillDef for an empty list, so a skill that failed to load shows as
    // a wrong key and not as a crash.
    EXPECT_EQ(upper.discoverSkills().value(0).permissionKey, "myskill");
}

TEST_F(AgentSkillsTest, ChoicesKeepOnlyWhatDiffersFromTheDefaults)
{
    // Stored before the provider is built, which is how the app finds choices from an earlier run.
    // "b" holds text instead of a boolean and is dropped, leaving two overrides.
    await(WStorageUtils::putString(SkillProvider::kPrefsKey, R"js({"a":false,"b":"yes","c":true})js"));
    SkillProvider& skills = mountProvider();
    EXPECT_EQ(skills.overrides().size(), 2);
    auto loader
        = loaderOf({ { "a", skillFile("") }, { "off", skillFile("metadata:\n  ostclaw:\n    enabled: false\n") } });
    skills.setSkillCatalog(loader->discoverSkills());
    EXPECT_FALSE(skills.isEnabled("a"));
    EXPECT_FALSE(skills.isEnabled("off"));
    // An id with neither a choice nor a catalogue entry counts as on.
    EXPECT_TRUE(skills.isEnabled("unknown"));
    // Counts over the catalogue: a is off by choice and off by default, while c is switched on but
    // not in the catalogue.
    EXPECT_EQ(skills.countEnabled(), 0);

    QSignalSpy changed(&skills, &SkillProvider::changed);
    skills.setEnabled("off", true);
    skills.setEnabled("off", true); // no change, no notice
    EXPECT_EQ(changed.count(), 1);
    // The write finishes some time after setEnabled returns, so the store is polled. The new text
    // also no longer holds the unusable "b".
    EXPECT_TRUE(testsupport::waitUntil([] {
        return WStorageUtils::getString(SkillProvider::kPrefsKey)
            == QStringLiteral(R"js({"a":false,"c":true,"off":true})js");
    }));
    // Back at its default, "off" loses its entry instead of being stored as false. The entry for c
    // stays, though the catalogue does not know it.
    skills.setEnabled("off", false);
    EXPECT_TRUE(testsupport::waitUntil([] {
        return WStorageUtils::getString(SkillProvider::kPrefsKey) == QStringLiteral(R"js({"a":false,"c":true})js");
    }));

    for (const char* stored : { "not json", "[1]", "" }) {
        await(WStorageUtils::putString(SkillProvider::kPrefsKey, stored));
        // A new provider for each text reads the store afresh; text that is not a JSON object
        // leaves it without choices and does not throw.
        EXPECT_TRUE(SkillProvider().overrides().isEmpty()) << stored;
    }
}

TEST_F(AgentSkillsTest, TheSkillToolOffersOnlySwitchedOnSkills)
{
    auto loader
        = loaderOf({ { "alpha", QStringLiteral("---\nname: Alpha\ndescription: First <one>\n---\nAlpha body\n") },
            { "beta", QStringLiteral("---\nname: Beta\ndescription: Second\n---\nBeta body\n") } });
    ToolRegistry registry;
    registerSkillToolIfEligible(loader, registry);
    ASSERT_EQ(registry.names(), QStringList({ "skill" }));
    // This one tool object is asked again after each switch below, so its description and
    // parameters have to follow the choices at the time of the call, not those at registration.
    const std::shared_ptr<BaseTool> tool = registry.tool("skill");

    // Nobody's choices can be reached: every skill is offered.
    EXPECT_EQ(tool->description(),
        "Load and invoke a specialized skill. <skills>\n  <skill name=\"Alpha\">First <one></skill>\n"
        "  <skill name=\"Beta\">Second</skill>\n</skills>");
    // Comparing dumps checks the order of the keys too. The enum carries the ids, while the
    // description above carries the display names, with angle brackets left as they are.
    EXPECT_EQ(tool->parameters().dump(),
        R"js({"type":"OBJECT","properties":{"skill_name":{"type":"STRING","enum":["alpha","beta"],"description":"The id of the skill to load (same as folder name under skills/)"}},"required":["skill_name"]})js");

    SkillProvider& skills = mountProvider();
    skills.setSkillCatalog(loader->discoverSkills());
    skills.setEnabled("alpha", false);
    // The schema drops a skill as soon as it is switched off, so the model is not offered an id
    // the tool would refuse.
    EXPECT_EQ(tool->parameters()["properties"]["skill_name"]["enum"], Json::array({ "beta" }));
    skills.setEnabled("beta", false);
    // With nothing left the enum goes altogether and the parameter's description tells why.
    EXPECT_EQ(tool->parameters().dump(),
        R"js({"type":"OBJECT","properties":{"skill_name":{"type":"STRING","description":"No skills are enabled. Open AI Skills in the app to enable at least one bundled skill."}},"required":["skill_name"]})js");
    EXPECT_EQ(tool->description(),
        "Load and invoke a specialized skill. <skills>\n  (No skills are enabled — turn on skills under AI Skills in "
        "the app.)\n</skills>");
    skills.setEnabled("beta", true);

    // Ids are matched with their case: "beta" loads, "Beta" is not found. A known skill that is
    // off gets its own message. The number 5 is looked up as the text 5, while null and an absent
    // key count as missing. A path is treated as one more unknown id.
    const struct {
        Json args;
        QString result;
    } calls[] = {
        { { { "skill_name", "beta" } }, "Beta body" },
        { { { "skill_name", "alpha" } }, "Error: Skill 'alpha' is disabled. Enable it under AI Skills in the app." },
        { { { "skill_name", "Beta" } }, "Error: Skill 'Beta' not found. It may have been removed or is unavailable." },
        { { { "skill_name", 5 } }, "Error: Skill '5' not found. It may have been removed or is unavailable." },
        { { { "skill_name", "" } }, "Error: missing skill_name" },
        { { { "skill_name", nullptr } }, "Error: missing skill_name" },
        { Json::object(), "Error: missing skill_name" },
        { { { "skill_name", "../../etc/passwd" } },
            "Error: Skill '../../etc/passwd' not found. It may have been removed or is unavailable." },
    };
    // Failures come back as result text for the model to read; await would throw if the tool
    // raised them instead.
    for (const auto& c : calls)
        EXPECT_EQ(await(registry.executeTool("skill", c.args)), c.result) << c.args.dump();
}
