/*
 * Checks the gate a skill with a permission key has to pass before it is switched on. The key
 * selects a channel, calendar_ios or reminder_ios, and its reply decides: a grant lets the skill
 * on, while a refusal leads to a dialog that must be closed before the gate gives its answer. The
 * first tests call the gate directly with a parsed skill. The later ones go through the switch in
 * the sheet, where the outcome also shows in the stored choices and in what the skill tool
 * replies. Recorded calls are cleared wherever a test needs to count anew.
 */
#include "skill_sheet_fixture.h"

#include "chat/agent/skill_tool.h"
#include "kit/app_config.h"

using namespace chattest;

namespace {

// Expected both from the gate called directly and from the switch in the sheet.
const QString kCalendarDenied
    = QStringLiteral("Permission to access Calendar is required. Please allow it in the system settings.");

} // namespace

// Whatever the calendar channel answers, only {"status": "success", "data": {"granted": true}}
// lets the skill on; every other outcome shows the denied dialog, whose Cancel leaves it off.
TEST_F(SkillSheetTest, OnlyAGrantedReplyLetsACalendarSkillOn)
{
    const SkillDef planner = loadedSkill("planner", gatedSkill("Planner", "Plans the week", "Calendar"));
    // The skill text says "Calendar"; the parsed key is already lower-case. The cases below rely
    // on it to reach the calendar channel.
    ASSERT_EQ(planner.permissionKey, "calendar");
    const struct {
        const char* name;
        std::function<void(const engine::MethodResult&)> answer; // none: nothing answers
        bool allowed;
    } cases[] = {
        { "granted", [](const engine::MethodResult& r) { r.success(grantedReply(true)); }, true },
        { "granted as text", [](const engine::MethodResult& r) { r.success(grantedReply(QStringLiteral("true"))); },
            false },
        { "granted false", [](const engine::MethodResult& r) { r.success(grantedReply(false)); }, false },
        { "status failed",
            [](const engine::MethodResult& r) {
                // Starts from a full grant and changes the status alone, so the data still says
                // granted and the refusal can come only from the status.
                QCborMap reply = grantedReply(true);
                reply.insert(QStringLiteral("status"), QStringLiteral("failed"));
                r.success(reply);
            },
            false },
        { "data not a map",
            [](const engine::MethodResult& r) {
                QCborMap reply;
                reply.insert(QStringLiteral("status"), QStringLiteral("success"));
                // A bare true in place of the map: the value looks positive, but there is no
                // "granted" entry to read.
                reply.insert(QStringLiteral("data"), true);
                r.success(reply);
            },
            false },
        { "reply not a map", [](const engine::MethodResult& r) { r.success(true); }, false },
        { "error reply", [](const engine::MethodResult& r) { r.error(QStringLiteral("denied"), QStringLiteral("no")); },
            false },
        { "nobody answers", {}, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        if (c.answer)
            serve(QStringLiteral("calendar_ios"), c.answer);
        else
            silence(QStringLiteral("calendar_ios"));
        // Watched instead of awaited, since in the refused cases the gate stays open until the
        // dialog has been answered.
        auto gate = testsupport::watch(SkillPermissionHelper::ensureForEnablingSkill(ui.page, planner));
        // When nobody answers, no handler is there to record the call, so there is nothing to wait
        // for or inspect.
        if (c.answer) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return !calls.isEmpty(); }));
            ASSERT_EQ(calls.size(), 1);
            EXPECT_EQ(calls[0].method, "calendar.request_permission");
            EXPECT_EQ(calls[0].arguments.toMap().value(QStringLiteral("permission")).toString(), "event");
        }
        if (!c.allowed) {
            auto* alert = dialog<WMacAlertView>();
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(textOf(alert, "title"), "Permission required");
            EXPECT_EQ(textOf(alert, "message"), kCalendarDenied);
            ASSERT_EQ(alert->buttons().size(), 2);
            EXPECT_EQ(alert->buttons().at(0)->text(), "Cancel");
            EXPECT_EQ(alert->buttons().at(1)->text(), "Open settings");
            alert->buttons().at(0)->click();
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return gate->done; }));
        EXPECT_EQ(gate->value, c.allowed);
        // Dialogs are routes too, so a count of 1 means that just the page is left: none is still
        // open after a refusal, and none came up after the grant.
        EXPECT_EQ(ui.routeCount(), 1);
        EXPECT_EQ(settings->opened, 0);
    }
}

// The permission key is trimmed and lower-cased, so "Reminders " (and "reminder") reach the
// reminders channel; this machine grants it without a dialog. A refusal explains itself in the
// reminders text.
TEST_F(SkillSheetTest, RemindersKeysAreServedByTheRemindersHandler)
{
    for (const char* permission : { "Reminders ", "reminder", "REMINDERS" }) {
        SCOPED_TRACE(permission);
        calls.clear();
        const SkillDef todo = loadedSkill("todo", gatedSkill("To-dos", "Adds to-dos", permission));
        serve(QStringLiteral("reminder_ios"), [](const engine::MethodResult& r) { r.success(grantedReply(true)); });
        // The calendar would grant as well, so a key sent to the wrong channel would still let the
        // skill on. The check of the recorded channel name is what tells them apart.
        serve(QStringLiteral("calendar_ios"), [](const engine::MethodResult& r) { r.success(grantedReply(true)); });
        EXPECT_TRUE(await(SkillPermissionHelper::ensureForEnablingSkill(ui.page, todo)));
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].channel, "reminder_ios");
        EXPECT_EQ(calls[0].method, "reminder.request_permission");
        EXPECT_EQ(calls[0].arguments.toMap().value(QStringLiteral("permission")).toString(), "reminder");
    }
    // This machine's own answer grants.
    WPlatformChannels::instance().serveDefaults();
    // Awaited with nothing here to answer a dialog, so the default handlers have to grant on their
    // own, first for reminders and then for the calendar.
    EXPECT_TRUE(await(SkillPermissionHelper::ensureForEnablingSkill(
        ui.page, loadedSkill("todo", gatedSkill("To-dos", "Adds to-dos", "Reminders ")))));
    EXPECT_TRUE(await(SkillPermissionHelper::ensureForEnablingSkill(
        ui.page, loadedSkill("planner", gatedSkill("Planner", "Plans", "calendar")))));

    // Replaces the default answer for reminders with a refusal, which brings up a dialog with its
    // own wording instead of the calendar text.
    serve(QStringLiteral("reminder_ios"), [](const engine::MethodResult& r) { r.success(grantedReply(false)); });
    auto gate = testsupport::watch(SkillPermissionHelper::ensureForEnablingSkill(
        ui.page, loadedSkill("todo", gatedSkill("To-dos", "Adds to-dos", "Reminders "))));
    auto* alert = dialog<WMacAlertView>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(textOf(alert, "message"), AppConfig::appName() + " needs access to Reminders to add your to-dos.");
    alert->buttons().at(0)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return gate->done; }));
    EXPECT_EQ(gate->value, false);
}

// A key nobody serves asks nothing: the information dialog names the skill, and it stays off.
// A skill without a key needs no gate at all.
TEST_F(SkillSheetTest, AKeyWithoutHandlerShowsTheInformationDialogNamingTheSkill)
{
    // Both known channels would grant. If the key "contacts" were passed on to either of them, the
    // call would be recorded and the skill let on.
    serve(QStringLiteral("reminder_ios"), [](const engine::MethodResult& r) { r.success(grantedReply(true)); });
    serve(QStringLiteral("calendar_ios"), [](const engine::MethodResult& r) { r.success(grantedReply(true)); });
    const SkillDef contacts = loadedSkill("contacts", gatedSkill("Address Book", "Finds people", "contacts"));
    auto gate = testsupport::watch(SkillPermissionHelper::ensureForEnablingSkill(ui.page, contacts));
    auto* info = dialog<WIosAlertView>();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(textOf(info, "title"), "Permission required");
    // Names the skill by its title, "Address Book", and not by its id or key, which are both
    // "contacts".
    EXPECT_EQ(textOf(info, "message"),
        "Permission to access Address Book is required. Please allow it in the system settings.");
    ASSERT_EQ(info->buttons().size(), 1);
    // The gate waits for the dialog's single button even though the answer can no longer be yes.
    EXPECT_FALSE(gate->done);
    info->buttons().at(0)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return gate->done; }));
    EXPECT_EQ(gate->value, false);
    EXPECT_TRUE(calls.isEmpty());

    // Once the view is gone no dialog shows, and the answer is still no.
    QWidget gone;
    // A widget that was never shown stands for the closed view. Awaiting works here because no
    // dialog has to be answered.
    EXPECT_FALSE(await(SkillPermissionHelper::ensureForEnablingSkill(&gone, contacts)));
    EXPECT_EQ(ui.routeCount(), 1);

    EXPECT_TRUE(await(
        SkillPermissionHelper::ensureForEnablingSkill(ui.page, loadedSkill("web", gatedSkill("Web", "Reads pages")))));
    EXPECT_TRUE(calls.isEmpty());
}

// Switched on in the sheet while nobody answers "calendar_ios": the Calendar dialog; its OK opens
// the system settings and the skill stays off, so the model is told it is disabled. Once access
// is granted the switch turns it on; switching it off asks nothing.
TEST_F(SkillSheetTest, ARefusedGateLeavesTheSkillOffUntilAccessIsGranted)
{
    // The sheet and the tool registry below share this loader, so both work with the same two
    // skills.
    const auto loader = memoryLoader({ { "planner", gatedSkill("Planner", "Plans the week", "calendar") },
        { "web", gatedSkill("Web", "Reads pages") } });
    silence(QStringLiteral("calendar_ios"));
    auto closed = openSheet({ .selected = QStringLiteral("skills"), .loaderFactory = [loader] { return loader; } });
    ASSERT_NE(sheet(), nullptr);
    ASSERT_TRUE(sheet()->skillsLoaded());
    ASSERT_EQ(sheet()->skillTiles().size(), 2);
    EXPECT_FALSE(skills->isEnabled("planner"));
    EXPECT_FALSE(sheet()->skillTiles()[0]->toggle()->value());

    ui.tap(sheet()->skillTiles()[0]->toggle());
    auto* alert = dialog<WMacAlertView>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(textOf(alert, "message"), kCalendarDenied);
    alert->buttons().at(1)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return settings->opened == 1; }));
    // Lets the dialog finish closing before the sheet is expected on top again.
    QApplication::processEvents();
    EXPECT_EQ(ui.top<RecipeAndSkillSheet>(), sheet());
    EXPECT_FALSE(skills->isEnabled("planner"));
    EXPECT_FALSE(sheet()->skillTiles()[0]->toggle()->value());
    // A refusal isn't stored as a choice: planner has no entry at all, which differs from having
    // been switched off by the user.
    EXPECT_FALSE(skills->overrides().contains("planner"));

    ToolRegistry registry;
    // Registered once, while planner is still off. The same registry later returns its
    // instructions, so the state is looked up when the tool runs and not when it is registered.
    registerSkillToolIfEligible(loader, registry);
    EXPECT_EQ(await(registry.executeTool("skill", { { "skill_name", "planner" } })),
        "Error: Skill 'planner' is disabled. Enable it under AI Skills in the app.");
    // Web has no permission key and no stored choice, and it can be used straight away.
    EXPECT_EQ(await(registry.executeTool("skill", { { "skill_name", "web" } })), "Instructions of Web.");

    // From here the channel answers with a grant, so the same tap that failed before goes through
    // without a dialog.
    serve(QStringLiteral("calendar_ios"), [](const engine::MethodResult& r) { r.success(grantedReply(true)); });
    ui.tap(sheet()->skillTiles()[0]->toggle());
    ASSERT_TRUE(testsupport::waitUntil([&] { return skills->isEnabled("planner"); }));
    QApplication::processEvents();
    EXPECT_TRUE(sheet()->skillTiles()[0]->toggle()->value());
    EXPECT_EQ(await(registry.executeTool("skill", { { "skill_name", "planner" } })), "Instructions of Planner.");

    // Forgets the request made for switching on, so that an empty list afterwards proves that
    // switching off made none.
    calls.clear();
    ui.tap(sheet()->skillTiles()[0]->toggle());
    // Checked right after the tap, without waiting: switching off has no question to wait for. The
    // switch itself is read after events have been processed.
    EXPECT_FALSE(skills->isEnabled("planner"));
    QApplication::processEvents();
    EXPECT_FALSE(sheet()->skillTiles()[0]->toggle()->value());
    EXPECT_TRUE(calls.isEmpty());
    // The page and the sheet on it, with no dialog above. The settings counter still holds the one
    // opening from the first attempt.
    EXPECT_EQ(ui.routeCount(), 2);
    EXPECT_EQ(settings->opened, 1);
}

// The user closes the sheet while the permission question is still open: a late grant changes
// nothing and shows nothing.
TEST_F(SkillSheetTest, ClosingTheSheetWhileThePermissionIsAskedLeavesTheSkillOff)
{
    const auto loader = memoryLoader({ { "planner", gatedSkill("Planner", "Plans the week", "calendar") } });
    std::optional<engine::MethodResult> pending;
    // Keeps the reply object and returns without using it, so the permission question stays open
    // until the test answers it.
    serve(QStringLiteral("calendar_ios"), [&pending](const engine::MethodResult& r) { pending = r; });
    auto closed = openSheet({ .selected = QStringLiteral("skills"), .loaderFactory = [loader] { return loader; } });
    ASSERT_NE(sheet(), nullptr);
    ui.tap(sheet()->skillTiles()[0]->toggle());
    ASSERT_TRUE(testsupport::waitUntil([&] { return pending.has_value(); }));
    ui.tap(sheet()->backButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return closed->done; }));
    ASSERT_TRUE(closed->value.has_value());
    // The sheet closes as it does on any tap of the back arrow, with no recipe, and doesn't wait
    // for the open question.
    EXPECT_EQ(*closed->value, std::nullopt);

    // The answer arrives after the sheet has closed, so whatever resumes on it has to notice that
    // the view is gone.
    pending->success(grantedReply(true));
    pending.reset();
    // The checks below expect that nothing happens, so the late grant first gets several rounds of
    // events in which it could still take effect.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(skills->isEnabled("planner"));
    // Goes further than the check above: no choice has been stored for any skill.
    EXPECT_TRUE(skills->overrides().isEmpty());
    EXPECT_EQ(ui.routeCount(), 1);
}
