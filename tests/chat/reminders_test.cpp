#include "../notes/note_actions_fixture.h"

#include "chat/chat_install.h"
#include "chat/reminders/reminders.h"
#include "data/catalog/app_message_keys.h"
#include "data/extensions/note_model_extension.h"
#include "engine/method_channel.h"
#include "kit/kit_message_keys.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_i18n.h"
#include "platform/w_platform_channels.h"
#include "shell/services/services.h"

#include <QCborMap>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

using namespace noteactionstest;
namespace NME = NoteModelExtension;

namespace {

// Reads every list file with the icalendar package: per file one line of JSON.
QList<nlohmann::ordered_json> parsedLists()
{
    const QString script = QStringLiteral(R"py(
import json, sys, pathlib, icalendar
for path in sorted(pathlib.Path(sys.argv[1]).glob('*.ics')):
    cals = list(icalendar.Calendar.from_ical(path.read_bytes(), multiple=True))
    todos = [c for c in cals[0].walk('VTODO')]
    print(json.dumps({'calendars': len(cals), 'name': str(cals[0].get('X-WR-CALNAME')),
        'todos': [{'uid': str(t.get('UID')), 'summary': str(t.get('SUMMARY')), 'status': str(t.get('STATUS')),
                   'priority': int(t.get('PRIORITY'))} for t in todos]}))
)py");
    QProcess python;
    // Debian's interpreter, which has the icalendar package.
    python.start(
        QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), script, WPlatformChannels::remindersFolder() });
    python.waitForFinished(60000);
    QList<nlohmann::ordered_json> lists;
    for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
        if (!line.trimmed().isEmpty())
            lists.append(nlohmann::ordered_json::parse(line.toStdString()));
    }
    return lists;
}

class RemindersExportTest : public NoteActionsFixture {
protected:
    void SetUp() override
    {
        NoteActionsFixture::SetUp();
        QDir(WPlatformChannels::remindersFolder()).removeRecursively();
        WPlatformChannels::instance().serveDefaults();
        chat::install();
    }
    void TearDown() override
    {
        WPlatformChannels::instance().serveDefaults();
        QDir(WPlatformChannels::remindersFolder()).removeRecursively();
        Services::resetForTests();
        NoteActionsFixture::TearDown();
    }
    NoteModel todoNote()
    {
        NoteModel note = noteOf(R"({"id":41,"key":1700000000041,"nid":5,"title":"Plan"})");
        NME::setStatByType(note, QStringLiteral("todo"));
        TodoModel first;
        first.title = QStringLiteral("Book the room");
        TodoModel second;
        second.is_complete = true;
        second.title = QStringLiteral("Send the agenda");
        TodoModel third; // no title, no flag
        NME::setLazyTodoList(note, { first, second, third });
        return note;
    }
};

} // namespace

TEST_F(RemindersExportTest, AToDoNoteBecomesRemindersInTheDefaultList)
{
    NoteModel note = todoNote();
    await(mixin->handleNoteExportChoice(note, "reminders"));
    const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->kind, WOverlayRequest::Kind::success);
    EXPECT_EQ(shown->text, wTr(Msg::commonSuccessfully));

    QList<nlohmann::ordered_json> lists = parsedLists();
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0]["calendars"], 1);
    EXPECT_EQ(lists[0]["name"], "Reminders");
    const auto& todos = lists[0]["todos"];
    ASSERT_EQ(todos.size(), 3u);
    EXPECT_EQ(todos[0]["summary"], "Book the room");
    EXPECT_EQ(todos[0]["status"], "NEEDS-ACTION");
    EXPECT_EQ(todos[1]["summary"], "Send the agenda");
    EXPECT_EQ(todos[1]["status"], "COMPLETED");
    EXPECT_EQ(todos[2]["summary"], "");
    EXPECT_EQ(todos[2]["priority"], 0);

    // The ids handed back are the UIDs; a second export adds to the same list.
    const QList<Reminder> again = await(RemindersUtils::instance().add({ ReminderItem { QStringLiteral("Later") } }));
    ASSERT_EQ(again.size(), 1);
    lists = parsedLists();
    ASSERT_EQ(lists.size(), 1);
    ASSERT_EQ(lists[0]["todos"].size(), 4u);
    EXPECT_EQ(QString::fromStdString(lists[0]["todos"][3]["uid"].get<std::string>()), again[0].id.value_or(QString()));
    EXPECT_EQ(again[0].list.title, "Reminders");
}

TEST_F(RemindersExportTest, ARefusedPermissionEndsInTheNoListToast)
{
    const engine::MethodChannel channel(&WPlatformChannels::instance().hostSide(), QStringLiteral("reminders"));
    int asked = 0;
    channel.setMethodCallHandler([&asked](const engine::MethodCall& call, const engine::MethodResult& result) {
        ++asked;
        if (call.method == QLatin1String("requestPermission"))
            result.success(false);
        else
            result.notImplemented();
    });
    NoteModel note = todoNote();
    auto outcome = testsupport::watch(mixin->handleNoteExportChoice(note, "reminders"));
    ASSERT_TRUE(answerAlert(false));
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
    EXPECT_EQ(asked, 1);
    const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->text, wTr(Msg::utilsRemindersNoDefaultListFound));
    EXPECT_TRUE(parsedLists().isEmpty());
}

TEST_F(RemindersExportTest, WithoutADefaultListTheFirstListIsUsedAndAnEmptyExportSavesNothing)
{
    QStringList calls;
    const engine::MethodChannel channel(&WPlatformChannels::instance().hostSide(), QStringLiteral("reminders"));
    channel.setMethodCallHandler([&calls](const engine::MethodCall& call, const engine::MethodResult& result) {
        calls.append(call.method);
        if (call.method == QLatin1String("requestPermission"))
            result.success(true);
        else if (call.method == QLatin1String("getDefaultList"))
            result.success(QCborValue(nullptr));
        else if (call.method == QLatin1String("getAllLists"))
            result.success(QStringLiteral(R"([{"title":"Work","id":"w"},{"title":"Home","id":"h"}])"));
        else
            result.success(QStringLiteral("id-")
                + call.arguments.toMap()
                      .value(QStringLiteral("reminder"))
                      .toMap()
                      .value(QStringLiteral("list"))
                      .toString());
    });
    const QList<Reminder> saved = await(RemindersUtils::instance().add({ ReminderItem { QStringLiteral("A") } }));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].list.id, "w");
    EXPECT_EQ(saved[0].id, QStringLiteral("id-w"));
    calls.clear();
    EXPECT_TRUE(await(RemindersUtils::instance().add({})).isEmpty());
    EXPECT_EQ(calls, QStringList({ "requestPermission", "getDefaultList", "getAllLists" }));
}
