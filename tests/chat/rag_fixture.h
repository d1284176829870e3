/*
 * Sets up what a RagController needs to run in a test and takes it down in an order that lets open
 * exchanges finish first. makeController() keeps each controller in a strong list, which stands
 * for the page, and in a weak list, which shows when the last holder has let go. A test scripts
 * the server with ragScript() or queueRag(), sends with ask(), waits with idle(), and then reads
 * what was sent through frame() and what was stored through row() and rows().
 */
#pragma once

#include "chat_sheet_fixture.h"
#include "support/hostile_http.h"

#include "chat/agent/agent_tools.h"
#include "chat/agent/http_request_tool.h"
#include "chat/agent/skill_provider.h"
#include "chat/rag/rag_controller.h"
#include "data/db/db_migrations.h"
#include "data/db/db_tables.h"
#include "data/extensions/rag_chat_model_extension.h"
#include "kit/db/w_db.h"
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/w_device_utils.h"
#include "kit/w_path_utils.h"

#include <QTemporaryDir>

#include <ctime>

namespace ragtest {

using namespace chatsheettest;
namespace RX = RagChatModelExtension;
using Record = RagController::Record;

inline constexpr qint64 kUserId = 42;
inline const QString kRagPath = QStringLiteral("/ws/zub_rag");

// Sets the process time zone for the test's span.
class ScopedTz {
public:
    // The old value is saved before it is overwritten. tzset() makes the C library read TZ again;
    // without it, local time could go on using the former zone.
    explicit ScopedTz(const char* zone)
        : m_old(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    // Scopes may be nested, as when a test sets Tokyo inside the fixture's UTC, but they must end
    // in reverse order, since each puts back what it found.
    ~ScopedTz()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    // Tells an unset TZ from an empty one, which m_old alone doesn't make clear. The two can mean
    // different zones, so an unset variable has to be unset again.
    bool m_had;
};

// The stand-in server, a signed-in user 42, the local database, the skills store with no skill
// on, the kit clock at a fixed "now" in UTC, and manual interface time. Tool registries let the
// HTTP tool reach this machine, so calls can go to a local echo server.
class RagFixture : public ChatSheetFixture {
protected:
    void SetUp() override
    {
        // Comes first so that the rest of the setup already runs in UTC.
        tz = std::make_unique<ScopedTz>("UTC");
        ChatSheetFixture::SetUp();
        initChatResources();
        await(WDeviceUtils::init());
        ASSERT_TRUE(docs.isValid());
        WPathUtils::instance().setDirectoriesForTesting(docs.filePath("Documents"), docs.filePath("tmp"));
        await(WStorageUtils::putMap(QStringLiteral("user"),
            Json { { "login_id", "user-login-12345678" }, { "id", kUserId } }));
        // WKeys is given a plain pointer, so the old provider is unmounted before the assignment
        // below destroys it. The new one is made after the user has been stored.
        WKeys::instance().unmount(m_users.get());
        m_users = std::make_unique<WUserProvider>();
        WKeys::instance().mount(m_users.get());
        server.addUser({ { "login_id", "user-login-12345678" }, { "id", kUserId } });

        await(db.init(path(QStringLiteral("rag.db")), dbTables(), onDbUpgrade()));
        // Makes this fixture's database the shared instance. TearDown clears it again, because the
        // member goes away with the fixture.
        WDb::setInstance(&db);

        skills = std::make_unique<SkillProvider>();
        skills->setSkillCatalog({ skill("public-holidays", false), skill("weather", false), skill("web-research", false) });
        WKeys::instance().mount(skills.get());
    }

    void TearDown() override
    {
        // Goes through the weak list, so a controller the test has already dropped is still closed
        // if a running exchange keeps it alive.
        for (const std::weak_ptr<RagController>& weak : made) {
            if (const std::shared_ptr<RagController> controller = weak.lock())
                controller->close();
        }
        // Gives up the page's share. From here on only exchanges that haven't been deleted yet can
        // keep a controller alive.
        controllers.clear();
        waitUntil([this] { return server.openWebSockets() == 0; });
        // Finished exchanges go with the deferred deletions, and with them their controllers.
        waitUntil([this] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return std::all_of(made.begin(), made.end(), [](const auto& weak) { return weak.expired(); });
        });
        drain();
        // Skills and database are taken away only after the wait for the controllers, which may
        // use both until they are gone.
        WKeys::instance().unmount(skills.get());
        skills.reset();
        WDb::setInstance(nullptr);
        ChatSheetFixture::TearDown();
        tz.reset();
    }

    static SkillDef skill(const char* id, bool enabled)
    {
        SkillDef def;
        def.id = QString::fromLatin1(id);
        def.name = def.id;
        def.defaultEnabled = enabled;
        return def;
    }

    static RagController::ToolsFactory localTools()
    {
        // Starts from the usual registry and registers an HTTP tool whose policy allows loopback
        // addresses, which the local echo server needs.
        return []() -> QCoro::Task<std::shared_ptr<ToolRegistry>> {
            std::shared_ptr<ToolRegistry> registry = co_await initTools();
            registry->registerTool(std::make_shared<HTTPRequestTool>([] {
                HttpAddressPolicy policy;
                policy.allowLoopback = true;
                return policy;
            }()));
            co_return registry;
        };
    }

    // A controller held by the test (as the page holds it), opened unless told otherwise.
    std::shared_ptr<RagController> makeController(RagController::Options options = {}, bool open = true)
    {
        // A factory passed by the test is kept, which is how a test supplies one that fails.
        if (!options.initTools)
            options.initTools = localTools();
        std::shared_ptr<RagController> controller = RagController::create(std::move(options));
        // The lambda holds a plain pointer to the fixture and has no context object to disconnect
        // it, so controllers must not outlive the fixture.
        QObject::connect(controller.get(), &RagController::redrawRequested, [this] { ++redraws; });
        made.push_back(controller);
        controllers.push_back(controller);
        if (open)
            await(controller->open());
        return controller;
    }

    // Types `text` and sends it.
    void ask(const std::shared_ptr<RagController>& controller, const QString& text)
    {
        controller->setInputText(text);
        // Returns while the answer may still be streaming. Use idle() before reading the final
        // result.
        await(controller->handleSubmit());
    }

    // Every holder of the controller has let go: the page and its finished exchanges.
    static bool released(const std::weak_ptr<RagController>& weak)
    {
        return waitUntil([&] {
            // Objects handed to deleteLater() may not be deleted by ordinary event processing
            // inside a test, so their deletion is forced on each try.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return weak.expired();
        });
    }

    // The exchange is over: not busy and no socket left open.
    bool idle(const std::shared_ptr<RagController>& controller)
    {
        // Both conditions are needed: after an error frame the controller is free again while its
        // socket can still be open. Gives false when the wait runs out.
        return waitUntil([&] { return !controller->busy() && server.openWebSockets() == 0; });
    }

    void ragScript(WsScript script) { server.setWsScript(kRagPath, std::move(script)); }
    void queueRag(WsScript script) { server.queueWsScript(kRagPath, std::move(script)); }
    QList<LoggedRequest> ragRequests() const { return server.requests(kRagPath, QStringLiteral("WS")); }
    // Counts from 1. For a number beyond the last request, value() gives an empty entry, so the
    // comparison fails instead of the test crashing.
    Json frame(int n = 1) const { return ragRequests().value(n - 1).json; }
    bool ragArrived(int n = 1) { return requestArrived(n, kRagPath); }

    // The stored row of `id`.
    std::optional<RagChatRecordModel> row(qint64 id) { return await(db.getById(id, dbRagChatRecordTable())); }
    // Oldest first, so last() is the newest row.
    QList<RagChatRecordModel> rows()
    {
        return await(db.getAll(dbRagChatRecordTable(), WDbQuery { .orderBy = QStringLiteral("id ASC") }));
    }
    QList<RagWorkspaceModel> workspaces()
    {
        return await(db.getAll(dbRagWorkspaceTable(), WDbQuery { .orderBy = QStringLiteral("id ASC") }));
    }
    qint64 seedRecord(RagChatRecordModel record) { return await(db.insert(record, dbRagChatRecordTable())); }
    qint64 seedWorkspace(const QString& name = {})
    {
        RagWorkspaceModel workspace;
        workspace.uid = kUserId;
        // An empty name is left unset, so the row is stored as a workspace that has no name yet.
        if (!name.isEmpty())
            workspace.name = name;
        return await(db.insert(workspace, dbRagWorkspaceTable()));
    }
    // Builds an exchange that has already been answered, stat 2, without storing it; seedRecord()
    // does that.
    static RagChatRecordModel answered(
        std::optional<qint64> workspace, const QString& input, const QString& output, qint64 uid = kUserId)
    {
        RagChatRecordModel record;
        record.uid = uid;
        record.stat = 2;
        record.workspace_id = workspace;
        record.input = input;
        record.output = output;
        return record;
    }

    static QString tr(QLatin1StringView key) { return wTr(key); }

    std::unique_ptr<ScopedTz> tz;
    QTemporaryDir docs;
    // Declared before the controllers and therefore destroyed after them.
    WDb db;
    std::unique_ptr<SkillProvider> skills;
    std::vector<std::shared_ptr<RagController>> controllers;
    std::vector<std::weak_ptr<RagController>> made;
    // Adds up the redraw requests of all controllers made in the test, so compare it with an
    // earlier value when there is more than one.
    int redraws = 0;
};

} // namespace ragtest
