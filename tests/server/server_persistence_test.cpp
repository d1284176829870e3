// The stand-in keeps its state in a data folder across runs, names a taken port, and shows shared
// notes as web pages.
#include "server_test_client.h"
#include "stand_in_server.h"

#include "kit/crypto/w_crypto_utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testserver;
using servertest::call;
using servertest::jsonBody;

namespace {

// Only guards against a hang; nothing is decided by it.
constexpr int kProcessLimitMs = 120000;

// Expects the server binary in the folder of the test binary. applicationDirPath() needs a
// QCoreApplication to exist, so the test program must create one.
QString serverBinary()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel-server");
}

// The built ostrel-server as a process: started, read up to its "ready" line, stopped as `make run`
// stops it (SIGTERM).
class ServerProcess {
public:
    // Blocks until the ready line is read, the process ends or a wait runs out. No failure is
    // reported from here, so a caller must check ready() before using base() or rest().
    explicit ServerProcess(const QStringList& arguments)
    {
        m_process.start(serverBinary(), arguments);
        if (!m_process.waitForStarted(kProcessLimitMs))
            return;
        while (true) {
            // Waits for a whole line, as one read may bring just part of it.
            while (!m_process.canReadLine()) {
                if (!m_process.waitForReadyRead(kProcessLimitMs))
                    return; // ended or hung: lines() shows how far it got
            }
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            m_lines << line;
            if (line == QLatin1String("ready"))
                return;
            // Cuts a line at its first blank into name and value, so the listening line is kept
            // under "listening" with "on" and the address as its value; base() then drops the
            // "on". Lines without a blank stay in m_lines alone.
            const qsizetype blank = line.indexOf(QLatin1Char(' '));
            if (blank > 0)
                m_values.insert(line.left(blank), line.mid(blank + 1));
        }
    }
    // Covers a test that leaves early through a failed ASSERT. After an explicit stop() it finds
    // the process not running and does nothing.
    ~ServerProcess() { stop(); }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        // Waits for the end, so that a second process does not open the data folder while the
        // first may still be writing to it.
        m_process.waitForFinished(kProcessLimitMs);
    }

    bool ready() const { return !m_lines.isEmpty() && m_lines.last() == QLatin1String("ready"); }
    QString value(const QString& name) const { return m_values.value(name); }
    // "listening on http://127.0.0.1:<port>"
    QString base() const { return value(QStringLiteral("listening")).section(QLatin1Char(' '), 1); }
    QString rest() const { return base() + QStringLiteral("/rest"); }
    QStringList lines() const { return m_lines; }

private:
    QProcess m_process;
    QStringList m_lines;
    QMap<QString, QString> m_values;
};

// The one login that post() sends, so records made through one server process belong to the same
// account when the next process is asked for them.
const char* const kLogin = "keeper@example.com";

Json post(const QString& url, Json body)
{
    body["login_id"] = kLogin;
    return call("POST", QUrl(url), jsonBody(body)).json;
}

Json get(const QString& url)
{
    return call("GET", QUrl(url)).json;
}

// at() throws on a missing key, so an answer without an id fails the test here instead of passing
// a wrong id on.
qint64 idOf(const Json& answer)
{
    return answer.at("data").at("id").get<qint64>();
}

// Builds the three-part form by hand. Each part opens with two dashes and the boundary, a blank
// line parts headers from content, and the last boundary has two more dashes. Prefix source/audio,
// file name take.m4a and random false give the path source/audio/take.m4a, which the test fetches
// later.
QByteArray multipartUpload(const QByteArray& boundary, const QByteArray& bytes)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"prefix\"\r\n\r\nsource/audio\r\n--" + boundary
        + "\r\nContent-Disposition: form-data; name=\"random\"\r\n\r\nfalse\r\n--" + boundary
        + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"take.m4a\"\r\nContent-Type: audio/mp4\r\n\r\n"
        + bytes + "\r\n--" + boundary + "--\r\n";
}

// Two server processes in turn on one data folder: the second has all the first made, its own
// records get ids never used before, and a job the first left running finishes at the next poll.
TEST(ServerPersistenceTest, SecondProcessOnTheFolderKeepsTheFirstOnesStateAndNeverReusesIds)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // Port 0 lets the system choose a free one, and base() picks the chosen port out of the
    // listening line.
    const QStringList arguments { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
        data.path() };
    // The length is given because the text holds a zero byte: without it the array would end after
    // 15 characters and the upload would carry no such byte. 22 bytes a thousand times make 22000.
    const QByteArray audio = QByteArray("stand-in audio \0 bytes", 22).repeated(1000);

    qint64 user = 0, notebook = 0, source = 0, note = 0, chat = 0;
    {
        ServerProcess first(arguments);
        ASSERT_TRUE(first.ready()) << first.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(first.value(QStringLiteral("data")).toStdString(), QDir(data.path()).absolutePath().toStdString());
        const Json account = post(first.rest() + QStringLiteral("/user"), { { "device_code", "dev-1" } });
        ASSERT_EQ(account["status"], 0) << account.dump();
        user = idOf(account);
        notebook = idOf(post(first.rest() + QStringLiteral("/zub_notebook"), { { "title", "Pasted text" } }));
        source = idOf(post(first.rest() + QStringLiteral("/zub_source"),
            { { "nid", notebook }, { "type", "audio" }, { "title", "Take one" } }));
        note = idOf(post(first.rest() + QStringLiteral("/zub_notes"),
            { { "nid", notebook }, { "title", "Summary" }, { "content", "First run's note" } }));
        chat = idOf(post(first.rest() + QStringLiteral("/zub_chat"), { { "nid", notebook }, { "input", "Hi" } }));
        const servertest::HttpResult upload = call("POST", QUrl(first.rest() + QStringLiteral("/zub_gcp_upload")),
            multipartUpload("b0undary", audio), { { "Content-Type", "multipart/form-data; boundary=b0undary" } });
        ASSERT_EQ(upload.json["status"], 0) << upload.body.toStdString();
        // A transcription job still loading when the server stops.
        const Json job = post(first.rest() + QStringLiteral("/zub_transcribe"),
            { { "sid", source }, { "nid", notebook }, { "url", "source/audio/take.m4a" } });
        // Confirms that the job is unfinished before the stop; otherwise the success seen through
        // the second process could have been reached in the first.
        ASSERT_EQ(job["data"]["payload"]["transcribe"]["stat"], "loading");
        first.stop();
    }

    ServerProcess second(arguments);
    ASSERT_TRUE(second.ready()) << second.lines().join(QLatin1Char('\n')).toStdString();
    const QString query = QStringLiteral("?login_id=") + QLatin1String(kLogin);

    const Json again = post(second.rest() + QStringLiteral("/user"), { { "device_code", "dev-1" } });
    EXPECT_EQ(idOf(again), user);
    // The same id alone would not show that the server knows the account as an old one, so is_new
    // is checked too.
    EXPECT_EQ(again["data"]["is_new"], false);
    EXPECT_EQ(
        get(second.rest() + QStringLiteral("/zub_notebook/%1").arg(notebook) + query)["data"]["title"], "Pasted text");
    EXPECT_EQ(get(second.rest() + QStringLiteral("/zub_source/%1").arg(source) + query)["data"]["title"], "Take one");
    const Json notes
        = get(second.rest() + QStringLiteral("/zub_notes") + query + QStringLiteral("&nid=%1").arg(notebook));
    ASSERT_EQ(notes["data"]["list"].size(), 1u) << notes.dump();
    EXPECT_EQ(notes["data"]["list"][0]["id"], note);
    EXPECT_EQ(notes["data"]["list"][0]["content"], "First run's note");
    EXPECT_EQ(get(second.rest() + QStringLiteral("/zub_chat/%1").arg(chat) + query)["data"]["input"], "Hi");
    const servertest::HttpResult file
        = call("GET", QUrl(second.base() + QStringLiteral("/files/source/audio/take.m4a")));
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, audio);
    EXPECT_EQ(file.header("Content-Type"), "audio/mp4");

    const Json finished = get(second.rest() + QStringLiteral("/zub_transcribe/%1").arg(source) + query);
    EXPECT_EQ(finished["data"]["stat"], "success") << finished.dump();
    EXPECT_EQ(finished["data"]["source"]["id"], source);
    EXPECT_FALSE(finished["data"]["transcripts"].is_null());

    // New records through the second server take ids the first never gave out.
    const qint64 newNotebook
        = idOf(post(second.rest() + QStringLiteral("/zub_notebook"), { { "title", "New recording" } }));
    const qint64 newSource = idOf(post(second.rest() + QStringLiteral("/zub_source"), { { "nid", newNotebook } }));
    // Strictly greater than all five, whatever their kind, so the test holds ids to one rising
    // sequence across resources.
    for (const qint64 used : { user, notebook, source, note, chat }) {
        EXPECT_GT(newNotebook, used);
        EXPECT_GT(newSource, used);
    }
    const Json notebooks = get(second.rest() + QStringLiteral("/zub_notebook") + query);
    const Json& list = notebooks["data"]["list"];
    ASSERT_EQ(list.size(), 2u) << notebooks.dump();
    EXPECT_EQ(list[0]["id"], notebook);
    EXPECT_EQ(list[0]["title"], "Pasted text");
    EXPECT_EQ(list[1]["id"], newNotebook);
}

// Changes of every kind between two saves come back as they were: removals, records that moved,
// users that moved to another login, objects that went, the configuration and the order of records.
TEST(ServerPersistenceTest, EveryKindOfChangeComesBackFromTheFolder)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const auto resources = { QStringLiteral("zub_notebook"), QStringLiteral("zub_source"),
        QStringLiteral("zub_transcribe"), QStringLiteral("zub_settings") };

    // Runs inside the test, not as a process, so its store can be read directly. The folder is
    // opened before start(), so that requests find it in place.
    StandInServer first;
    ASSERT_TRUE(first.store().openData(data.path()));
    ASSERT_TRUE(first.start());
    const QString rest = first.apiBaseUrl();
    post(rest + QStringLiteral("/user"), {});
    const qint64 a = idOf(post(rest + QStringLiteral("/zub_notebook"), { { "title", "A" } }));
    const qint64 b = idOf(post(rest + QStringLiteral("/zub_notebook"), { { "title", "B" } }));
    const qint64 c = idOf(post(rest + QStringLiteral("/zub_notebook"), { { "title", "C" } }));
    // B sits between A and C, so its removal also shows whether the order around a gap is kept.
    call("DELETE", QUrl(rest + QStringLiteral("/zub_notebook/%1").arg(b)));
    call("PUT", QUrl(rest + QStringLiteral("/zub_notebook/%1").arg(a)), jsonBody({ { "title", "A renamed" } }));
    const qint64 s1 = idOf(post(rest + QStringLiteral("/zub_source"), { { "nid", a } }));
    const qint64 s2 = idOf(post(rest + QStringLiteral("/zub_source"), { { "nid", c } }));
    // A job started again for the first source goes behind the second's.
    post(rest + QStringLiteral("/zub_transcribe"), { { "sid", s1 } });
    post(rest + QStringLiteral("/zub_transcribe"), { { "sid", s2 } });
    post(rest + QStringLiteral("/zub_transcribe"), { { "sid", s1 } });
    post(rest + QStringLiteral("/zub_settings"), { { "data", { { "tags", { "x" } } } } });
    // post() adds the old login, so the request names both ends of the move. Later the store must
    // hold one user, under the new login, and not a copy under each.
    Json moved = post(rest + QStringLiteral("/migration"),
        { { "new_login_id", "zub.moved" },
            { "id_token", testserver::StandInOAuth::idToken({ { "sub", "moved" } }).toStdString() } });
    ASSERT_EQ(moved["data"]["is_success"], true) << moved.dump();
    first.putObject(QStringLiteral("kept/one.bin"), "kept");
    first.putObject(QStringLiteral("gone/two.bin"), "gone");
    // Objects are deleted by their full address, though they are put and read by path.
    call("DELETE", QUrl(rest + QStringLiteral("/gcp_file")),
        jsonBody({ { "url", (first.uploadUrlBase() + QStringLiteral("gone/two.bin")).toStdString() } }));
    first.setConfig({ { "feature", true } });

    // Opened while the first is still alive, so it sees what had already reached the folder
    // without a clean stop, and the first can supply the expected values. It is not started, as
    // its store is read directly.
    StandInServer second;
    QString error;
    ASSERT_TRUE(second.store().openData(data.path(), &error)) << error.toStdString();
    // As JSON arrays the records are compared field by field and in order.
    for (const QString& resource : resources)
        EXPECT_EQ(Json(second.records(resource)), Json(first.records(resource))) << resource.toStdString();
    EXPECT_EQ(second.records(QStringLiteral("zub_transcribe")).back()["sid"], s1);
    EXPECT_EQ(second.store().users().size(), 1u);
    EXPECT_EQ(second.user(QStringLiteral("zub.moved")), first.user(QStringLiteral("zub.moved")));
    EXPECT_EQ(second.object(QStringLiteral("kept/one.bin")), QByteArray("kept"));
    EXPECT_FALSE(second.object(QStringLiteral("gone/two.bin")).has_value());
    EXPECT_EQ(second.store().config, Json({ { "feature", true } }));
    // The id b is among them although its record was removed: it must not be given out again.
    EXPECT_GT(second.store().nextId(), std::max({ a, b, c, s1, s2 }));
}

// An e-mail account made and verified on the stand-in's pages signs in after a restart, and the
// REST front never serves the accounts (their passwords) as records.
TEST(ServerPersistenceTest, EmailAccountsMadeOnThePagesSurviveARestartAndStayPrivate)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QByteArray form = "email=ann%40example.org&password=secret12";
    {
        StandInServer first;
        // Set on the first server alone, so the second must be able to check the stored password
        // without being given the same number.
        first.identity().passwordRounds = 1000;
        ASSERT_TRUE(first.store().openData(data.path()));
        ASSERT_TRUE(first.start());
        const servertest::HttpResult made = call("POST", QUrl(first.baseUrl() + QStringLiteral("/login/email/register")),
            form, { { "Content-Type", "application/x-www-form-urlencoded" } });
        ASSERT_EQ(made.status, 200);
        // The verification link is read from the server itself, not from a mailbox. It is a path,
        // so the base address goes in front, and opening it is what makes emailVerified true after
        // the restart.
        const std::optional<QString> verify
            = first.identity().lastLink(QStringLiteral("ann@example.org"), QStringLiteral("Verify"));
        ASSERT_TRUE(verify);
        ASSERT_EQ(call("GET", QUrl(first.baseUrl() + *verify)).status, 200);
        const servertest::HttpResult listed
            = call("GET", QUrl(first.apiBaseUrl() + QStringLiteral("/_identity_account?login_id=x")));
        EXPECT_EQ(listed.status, 404);
        EXPECT_FALSE(listed.body.contains("secret12"));
    }
    StandInServer second;
    ASSERT_TRUE(second.store().openData(data.path()));
    ASSERT_TRUE(second.start());
    // Signs in with a capital A on purpose: the account was registered in lower case, and the
    // answer must give it in lower case.
    const servertest::HttpResult signedIn
        = call("POST", QUrl(second.identityBaseUrl() + QStringLiteral("/accounts:signInWithPassword")),
            jsonBody({ { "email", "Ann@example.org" }, { "password", "secret12" }, { "returnSecureToken", true } }));
    ASSERT_EQ(signedIn.status, 200) << signedIn.body.toStdString();
    EXPECT_EQ(signedIn.json["email"], "ann@example.org");
    EXPECT_EQ(signedIn.json["emailVerified"], true);
    EXPECT_FALSE(signedIn.json["localId"].get<std::string>().empty());
}

TEST(ServerPersistenceTest, TakenPortIsNamedWithTheWayToChooseAnother)
{
    // Holds a port the system chose for as long as the test runs, so the server is sure to find it
    // taken.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(occupant.serverPort());

    // A bare QProcess, since ServerProcess waits for a ready line that must not come here; this
    // test waits for the exit.
    QProcess server;
    server.start(serverBinary(), { QStringLiteral("--port"), port });
    ASSERT_TRUE(server.waitForFinished(kProcessLimitMs));
    EXPECT_EQ(server.exitCode(), 1);
    // Nothing on standard output means no listening or ready line that a reader like ServerProcess
    // could take for a start.
    EXPECT_EQ(server.readAllStandardOutput(), QByteArray());
    const QString message = QString::fromUtf8(server.readAllStandardError());
    EXPECT_EQ(message.count(QLatin1Char('\n')), 1) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("port ") + port + QStringLiteral(" on 127.0.0.1 is already in use")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("make run OSTREL_SERVER_PORT="))) << message.toStdString();
}

// The link the app shares for a note: its notebook's share id and the note's, as the app encodes them.
QString shareLink(const StandInServer& server, qint64 uid, qint64 nid, qint64 noteId, const char* kind = "summary")
{
    const WCryptoUtils& crypto = WCryptoUtils::instance();
    return server.baseUrl() + QStringLiteral("/notes/") + crypto.wEncode(uid, nid) + QLatin1Char('/')
        + QLatin1String(kind) + QStringLiteral("?note_id=") + crypto.wEncode2(noteId);
}

TEST(ServerPersistenceTest, SharedNoteLinkShowsTheNoteEscapedAndOthersAreNotFound)
{
    StandInServer server;
    ASSERT_TRUE(server.start());
    server.addRecord(QStringLiteral("zub_notebook"), { { "id", 7 }, { "uid", 3 } });
    // The id is above 2147483647, so one cut to a signed 32-bit number on its way through the link
    // would miss the note.
    server.addRecord(QStringLiteral("zub_notes"),
        { { "id", 4100000000LL }, { "nid", 7 }, { "uid", 3 }, { "share_stat", 1 }, { "title", "Plan <b>& more</b>" },
            { "content", "Line one\n<script>alert(1)</script>" } });
    server.addRecord(
        QStringLiteral("zub_notes"), { { "id", 12 }, { "nid", 7 }, { "share_stat", 0 }, { "title", "Private" } });

    const servertest::HttpResult page = call("GET", QUrl(shareLink(server, 3, 7, 4100000000LL)));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.header("Content-Type").startsWith("text/html"));
    const QString html = QString::fromUtf8(page.body);
    EXPECT_TRUE(html.contains(QStringLiteral("<h1>Plan &lt;b&gt;&amp; more&lt;/b&gt;</h1>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("Line one\n&lt;script&gt;alert(1)&lt;/script&gt;"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
    // The segment after the share token does not choose the note: the same note opens under quiz
    // as under summary.
    EXPECT_EQ(call("GET", QUrl(shareLink(server, 3, 7, 4100000000LL, "quiz"))).status, 200);

    // The third row keeps the shared note's id and changes the notebook from 7 to 8, so a page
    // must not be found by its note id alone.
    const struct {
        const char* what;
        QString link;
    } missing[] = {
        { "a note that is not shared", shareLink(server, 3, 7, 12) },
        { "a note that does not exist", shareLink(server, 3, 7, 99) },
        { "a shared note under another notebook", shareLink(server, 3, 8, 4100000000LL) },
        { "no note id",
            server.baseUrl() + QStringLiteral("/notes/") + WCryptoUtils::instance().wEncode(3, 7)
                + QStringLiteral("/summary") },
    };
    for (const auto& [what, link] : missing) {
        const servertest::HttpResult answer = call("GET", QUrl(link));
        EXPECT_EQ(answer.status, 404) << what;
        // Looks at the body as well as the status, since a 404 page could still print the title of
        // note 12.
        EXPECT_FALSE(answer.body.contains("Private")) << what;
    }
}

} // namespace
