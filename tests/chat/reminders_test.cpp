/*
 * Checks that exporting a to-do note leaves the expected reminders, following the path from the
 * mixin's export choice through RemindersUtils and the reminders channel to the .ics files. With
 * the default channel handlers in place, those files are read back by a separate parser in a
 * Python process; a test that installs its own handler looks at the calls or payloads reaching the
 * channel. Matching items to earlier reminders is also tested alone, without the fixture.
 * Handlers, the database instance and the reminders folder are shared between tests, so the
 * fixture prepares them before a test and clears them afterwards.
 */
#include "../notes/note_actions_fixture.h"

#include "chat/chat_install.h"
#include "chat/reminders/reminders.h"
#include "data/catalog/app_message_keys.h"
#include "data/db/db_tables.h"
#include "kit/db/w_db.h"
#include "data/extensions/note_model_extension.h"
#include "engine/method_channel.h"
#include "kit/app_config.h"
#include "kit/kit_message_keys.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_i18n.h"
#include "platform/fake/w_fake_platform.h"
#include "platform/w_platform_channels.h"
#include "platform/w_platform_services.h"
#include "shell/services/services.h"

#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace noteactionstest;
namespace NME = NoteModelExtension;

namespace {

// Reads every list file with the icalendar package: per file one line of JSON.
QList<nlohmann::ordered_json> parsedLists()
{
    // The folder arrives as argv[1], and the files are sorted to keep the order of the lines
    // stable. A missing SUMMARY would be printed as "None", not as an empty string, and a missing
    // PRIORITY would make int() raise, so the values compared in the tests also show that the
    // properties were written.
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
    // Blocks for at most 60 seconds. A folder without .ics files prints nothing and gives an empty
    // list, which is how the refusal test sees that nothing was saved.
    python.waitForFinished(60000);
    QList<nlohmann::ordered_json> lists;
    for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
        // Splitting at the newlines leaves an empty piece after the last one, and parse would
        // throw on it.
        if (!line.trimmed().isEmpty())
            lists.append(nlohmann::ordered_json::parse(line.toStdString()));
    }
    return lists;
}

// Gives a test its own database file, an empty reminders folder and the default channel handlers,
// so that list and to-do counts start from zero.
class RemindersExportTest : public NoteActionsFixture {
protected:
    void SetUp() override
    {
        NoteActionsFixture::SetUp();
        // The memory of earlier exports lives in the app's database.
        ASSERT_TRUE(dbDir.isValid());
        // The database is opened completely before it becomes the global instance, so code that
        // looks it up there finds its tables ready.
        await(db.init(dbDir.filePath(QStringLiteral("local.db")), dbTables()));
        WDb::setInstance(&db);
        // Lists left over from an earlier run would be counted by parsedLists and upset the exact
        // sizes the tests expect.
        QDir(WPlatformChannels::remindersFolder()).removeRecursively();
        WPlatformChannels::instance().serveDefaults();
        chat::install();
    }
    void TearDown() override
    {
        // Handlers set by a test capture its locals by reference, and those are gone once the test
        // body has returned. The defaults therefore go back in before the rest is taken down.
        WPlatformChannels::instance().serveDefaults();
        QDir(WPlatformChannels::remindersFolder()).removeRecursively();
        WPlatformServices::reset();
        Services::resetForTests();
        // The instance points at a member of this fixture, so it has to be cleared before the
        // fixture is destroyed.
        WDb::setInstance(nullptr);
        NoteActionsFixture::TearDown();
    }
    // Declared before db, so it is destroyed after it: the database object goes first, then the
    // directory holding its file.
    QTemporaryDir dbDir;
    WDb db;
    // Builds the same note, with the same id and key, at each call. Its three items cover an open
    // one, a finished one and one with neither title nor flag.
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
    // The toast's request is still the current one after the export has finished, so it can be
    // read without catching the moment it appears.
    const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->kind, WOverlayRequest::Kind::success);
    EXPECT_EQ(shown->text, wTr(Msg::utilsRemindersSavedToList, { { QStringLiteral("list"), QStringLiteral("Reminders") } }));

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
    // The script would print "None" for an absent property, so this shows that the untitled item
    // was written with an empty summary.
    EXPECT_EQ(todos[2]["summary"], "");
    EXPECT_EQ(todos[2]["priority"], 0);

    // The ids handed back are the UIDs; a second export adds to the same list.
    const QList<Reminder> again = await(RemindersUtils::instance().add({ ReminderItem { QStringLiteral("Later") } }));
    ASSERT_EQ(again.size(), 1);
    lists = parsedLists();
    ASSERT_EQ(lists.size(), 1);
    ASSERT_EQ(lists[0]["todos"].size(), 4u);
    // A missing id turns into an empty string here, which fails the comparison instead of reading
    // an empty optional.
    EXPECT_EQ(QString::fromStdString(lists[0]["todos"][3]["uid"].get<std::string>()), again[0].id.value_or(QString()));
    EXPECT_EQ(again[0].list.title, "Reminders");
}

// What a user met: every export of the same to-do note added its items again. An export of a
// note exported before updates the reminders it made then: a finished item is finished there
// too, an edited one keeps its reminder, a new one is added, and another note adds its own.
TEST_F(RemindersExportTest, ExportingTheSameNoteAgainUpdatesItsReminders)
{
    // Gives one "summary/status" string per to-do, such as "Book the room/NEEDS-ACTION". If there
    // isn't exactly one list, the result is a single entry such as "2 lists", so a failed
    // comparison says what was found.
    const auto todos = [] {
        const QList<nlohmann::ordered_json> lists = parsedLists();
        QStringList out;
        if (lists.size() != 1)
            return QStringList { QStringLiteral("%1 lists").arg(lists.size()) };
        for (const auto& todo : lists[0]["todos"])
            out << QString::fromStdString(todo["summary"].get<std::string>() + "/" + todo["status"].get<std::string>());
        return out;
    };
    NoteModel note = todoNote();
    await(mixin->handleNoteExportChoice(note, "reminders"));
    const QStringList first = todos();
    ASSERT_EQ(first.size(), 3);
    const auto uids = [] {
        const QList<nlohmann::ordered_json> lists = parsedLists();
        QStringList out;
        for (const auto& todo : lists.first()["todos"])
            out << QString::fromStdString(todo["uid"].get<std::string>());
        return out;
    };
    const QStringList firstUids = uids();

    // Unchanged: nothing is added.
    await(mixin->handleNoteExportChoice(note, "reminders"));
    EXPECT_EQ(todos(), first);
    // Equal texts could also come from deleting the reminders and making them again; unchanged ids
    // show that the same ones were kept.
    EXPECT_EQ(uids(), firstUids);

    // The first item done, the third given a title, a fourth added.
    QList<TodoModel> items = NME::lazyTodoList(note);
    items[0].is_complete = true;
    items[2].title = QStringLiteral("Order lunch");
    TodoModel fourth;
    fourth.title = QStringLiteral("Print handouts");
    items.append(fourth);
    // items is a copy of the note's list, so the edits reach the export only after being stored
    // back.
    NME::setLazyTodoList(note, items);
    await(mixin->handleNoteExportChoice(note, "reminders"));
    // The first two items still have their titles. "Order lunch" matches no earlier title and
    // takes over the remaining reminder, the one with the empty title; "Print handouts" finds none
    // left and is added, giving four.
    EXPECT_EQ(todos(), QStringList({ "Book the room/COMPLETED", "Send the agenda/COMPLETED", "Order lunch/NEEDS-ACTION",
                           "Print handouts/NEEDS-ACTION" }));
    EXPECT_EQ(uids().mid(0, 3), firstUids);
    const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->text, wTr(Msg::utilsRemindersSavedToList, { { QStringLiteral("list"), QStringLiteral("Reminders") } }));

    // Another note's list is its own.
    NoteModel other = noteOf(R"({"id":42,"key":1700000000042,"nid":5,"title":"Other"})");
    NME::setStatByType(other, QStringLiteral("todo"));
    TodoModel same;
    // Deliberately the title of an item in the first note: if reminders were matched by title
    // across notes, this export would update that one and the count would stay at four.
    same.title = QStringLiteral("Book the room");
    NME::setLazyTodoList(other, { same });
    await(mixin->handleNoteExportChoice(other, "reminders"));
    EXPECT_EQ(todos().size(), 5);

    // A reminder deleted in the reminders app meanwhile is made again.
    const QString file = QDir(WPlatformChannels::remindersFolder()).entryList({ QStringLiteral("*.ics") }).first();
    // The file is edited by hand to act as the reminders app. It is opened without text mode in
    // both directions, so its CRLF line ends survive unchanged.
    QFile ics(QDir(WPlatformChannels::remindersFolder()).filePath(file));
    ASSERT_TRUE(ics.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(ics.readAll());
    ics.close();
    const qsizetype begin = text.indexOf(QStringLiteral("BEGIN:VTODO"));
    // The cut runs to the end of the closing line, its CRLF included, so no blank line is left
    // between the neighbouring components.
    const qsizetype end = text.indexOf(QStringLiteral("END:VTODO"), begin) + QStringLiteral("END:VTODO\r\n").size();
    text.remove(begin, end - begin);
    ASSERT_TRUE(ics.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ics.write(text.toUtf8());
    ics.close();
    // Five minus one: this confirms that one whole to-do was cut out and that the file can still
    // be parsed before the export is tried again.
    ASSERT_EQ(todos().size(), 4);
    await(mixin->handleNoteExportChoice(note, "reminders"));
    // The remembered id of the first item no longer leads to a reminder, so that item is created
    // again while the others are updated: 4 + 1 = 5. Its place in the list is left open.
    EXPECT_EQ(todos().size(), 5);
    EXPECT_TRUE(todos().contains(QStringLiteral("Book the room/COMPLETED")));
}

// The result has one entry per item, in item order: the id of the reminder to save over, or
// nothing when a new one is to be made.
TEST(RemindersMatch, AnItemSavesOverTheReminderOfItsTitleElseTheNextUnusedOne)
{
    const auto item = [](const char* title) { return ReminderItem { QString::fromLatin1(title) }; };
    const QList<RemindersUtils::Earlier> earlier { { "A", "1" }, { "B", "2" }, { "C", "3" } };
    using Ids = QList<std::optional<QString>>;
    EXPECT_EQ(RemindersUtils::matchEarlier({ item("A"), item("B"), item("C") }, earlier), (Ids { "1", "2", "3" }));
    // The id follows the title and not the position, which would have given "1" and "2" here. The
    // reminder of B is simply not used.
    EXPECT_EQ(RemindersUtils::matchEarlier({ item("C"), item("A") }, earlier), (Ids { "3", "1" }));
    // B2 matches no title and takes "2", which no other item claims by title. A and C keep their
    // own, so nothing is left for D.
    EXPECT_EQ(RemindersUtils::matchEarlier({ item("A"), item("B2"), item("C"), item("D") }, earlier),
        (Ids { "1", "2", "3", std::nullopt }));
    // A reminder is handed out at most once, so the second item of the same title counts as new.
    EXPECT_EQ(RemindersUtils::matchEarlier({ item("A"), item("A") }, { { "A", "1" } }), (Ids { "1", std::nullopt }));
    EXPECT_EQ(RemindersUtils::matchEarlier({ item("A") }, {}), (Ids { std::nullopt }));
}

// A refusal asks once and shows the settings alert once per export, whichever button is chosen;
// OK opens the system settings. The export then ends in the no-list toast, nothing saved.
TEST_F(RemindersExportTest, ARefusedPermissionShowsTheSettingsAlertOnceAndEndsInTheNoListToast)
{
    auto settings = std::make_shared<WFakeAppSettings>();
    WPlatformServices::setAppSettings(settings);
    // Bound to the host side, so the test plays the native part and answers what the app sends.
    // Any further method is refused, but still recorded in asked.
    const engine::MethodChannel channel(&WPlatformChannels::instance().hostSide(), QStringLiteral("reminders"));
    QStringList asked;
    channel.setMethodCallHandler([&asked](const engine::MethodCall& call, const engine::MethodResult& result) {
        asked.append(call.method);
        if (call.method == QLatin1String("requestPermission"))
            result.success(false);
        else
            result.notImplemented();
    });
    // An alert may be deleted once it is closed. The guarded pointer then reads null, but its
    // entry stays, so the size still tells how many alerts were shown.
    QList<QPointer<WMacAlertView>> alerts;
    QObject::connect(navigator.get(), &WNavigator::routesChanged, navigator.get(), [&] {
        WRoute* route = navigator->currentRoute();
        auto* alert = route ? qobject_cast<WMacAlertView*>(route->view()) : nullptr;
        // The signal can fire more than once while the same alert is on top; it should count as
        // one.
        if (alert && !alerts.contains(alert))
            alerts.append(alert);
    });
    for (const bool openSettings : { false, true }) {
        SCOPED_TRACE(openSettings ? "open settings" : "cancel");
        asked.clear();
        alerts.clear();
        NoteModel note = todoNote();
        // Watched instead of awaited, because the export can't finish until the alert below has
        // been answered.
        auto outcome = testsupport::watch(mixin->handleNoteExportChoice(note, "reminders"));
        ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
        WMacAlertView* alert = alerts.first();
        EXPECT_EQ(alert->findChild<QLabel*>("title")->text(), wTr(Msg::commonPermissionRequired));
        EXPECT_EQ(alert->findChild<QLabel*>("message")->text(),
            wTr(Msg::utilsRemindersPermissionDescription, { { QStringLiteral("app"), AppConfig::appName() } }));
        ASSERT_EQ(alert->buttons().size(), 2);
        EXPECT_EQ(alert->buttons().at(1)->text(), wTr(Msg::commonOpenSettings));
        ASSERT_TRUE(answerAlert(openSettings));
        ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
        // Gives a second alert that might still be queued the chance to appear before the count is
        // checked.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        EXPECT_EQ(alerts.size(), 1);
        EXPECT_EQ(asked, QStringList({ "requestPermission" }));
        // The counter isn't reset between the rounds. Cancel has to come first: it expects 0, and
        // the round that opens the settings then brings it to 1.
        EXPECT_EQ(settings->opened, openSettings ? 1 : 0);
        const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->text, wTr(Msg::utilsRemindersNoDefaultListFound));
        EXPECT_TRUE(parsedLists().isEmpty());
    }
}

TEST_F(RemindersExportTest, WithoutADefaultListTheFirstIsUsedEachItemIsSentInOrderAndAnEmptyExportSavesNothing)
{
    QStringList calls;
    const engine::MethodChannel channel(&WPlatformChannels::instance().hostSide(), QStringLiteral("reminders"));
    // Answers that there is no default list but two others. A save is answered with "id-" and the
    // list id found in its payload, so the returned id reveals which list was really sent: "id-w"
    // for Work.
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

    // What the export hands the native side, item by item in order: an item without title or
    // flag becomes an open reminder with the empty title.
    QList<QCborMap> payloads;
    // Whatever is neither the permission nor the default list is recorded as a save, so a needless
    // getAllLists call would show up as a fourth payload.
    channel.setMethodCallHandler([&payloads](const engine::MethodCall& call, const engine::MethodResult& result) {
        if (call.method == QLatin1String("requestPermission")) {
            result.success(true);
        } else if (call.method == QLatin1String("getDefaultList")) {
            result.success(QStringLiteral(R"({"title":"Home","id":"h"})"));
        } else {
            payloads.append(call.arguments.toMap().value(QStringLiteral("reminder")).toMap());
            result.success(QStringLiteral("r%1").arg(payloads.size()));
        }
    });
    NoteModel note = todoNote();
    await(mixin->handleNoteExportChoice(note, "reminders"));
    ASSERT_EQ(payloads.size(), 3);
    const struct {
        const char* title;
        bool completed;
    } expected[] = { { "Book the room", false }, { "Send the agenda", true }, { "", false } };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QStringList keys;
        for (const auto& [key, value] : payloads[i])
            keys.append(key.toString());
        // Compares the order of the keys too, and shows that fields without a value are sent
        // rather than left out.
        EXPECT_EQ(keys, QStringList({ "list", "id", "title", "dueDate", "priority", "isCompleted", "notes" }));
        EXPECT_EQ(payloads[i].value(QStringLiteral("list")).toString(), "h");
        // A missing key would read as undefined, for which isNull is false, so an explicit null is
        // required. There is no id because this note hasn't been exported before in this test's
        // database.
        EXPECT_TRUE(payloads[i].value(QStringLiteral("id")).isNull());
        // toString gives an empty string for a value that isn't text, so without this check a null
        // title would pass for the third item.
        EXPECT_TRUE(payloads[i].value(QStringLiteral("title")).isString());
        EXPECT_EQ(payloads[i].value(QStringLiteral("title")).toString(), expected[i].title);
        EXPECT_TRUE(payloads[i].value(QStringLiteral("dueDate")).isNull());
        EXPECT_EQ(payloads[i].value(QStringLiteral("priority")).toInteger(), 0);
        EXPECT_EQ(payloads[i].value(QStringLiteral("isCompleted")).toBool(), expected[i].completed);
        EXPECT_TRUE(payloads[i].value(QStringLiteral("notes")).isNull());
    }

    channel.setMethodCallHandler([&calls](const engine::MethodCall& call, const engine::MethodResult& result) {
        calls.append(call.method);
        if (call.method == QLatin1String("requestPermission"))
            result.success(true);
        else if (call.method == QLatin1String("getDefaultList"))
            result.success(QCborValue(nullptr));
        else if (call.method == QLatin1String("getAllLists"))
            result.success(QStringLiteral(R"([{"title":"Work","id":"w"}])"));
        else
            result.success(QStringLiteral("unexpected"));
    });
    // calls still holds the methods from the first part of the test.
    calls.clear();
    EXPECT_TRUE(await(RemindersUtils::instance().add({})).isEmpty());
    // Even an empty export asks for the permission and looks for a list; a save would appear here
    // as a fourth call.
    EXPECT_EQ(calls, QStringList({ "requestPermission", "getDefaultList", "getAllLists" }));
}
