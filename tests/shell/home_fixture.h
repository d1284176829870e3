#pragma once

#include "page_layout_fixture.h"
#include "support/services/bare_services.h"

#include "kit/app_config.h"
#include "kit/store/w_box_store.h"
#include "kit/store/w_disk_store.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_deployment_settings.h"
#include "kit/w_keys.h"
#include "shell/home/home_action_bar.h"
#include "shell/home/home_library_column.h"
#include "shell/home/home_page.h"
#include "shell/home/home_record_bar.h"
#include "shell/home/home_search.h"
#include "shell/home/home_selection.h"
#include "shell/home/home_timings.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/services/folder_services.h"
#include "shell/services/recording_services.h"
#include "shell/startup/settings_provider.h"
#include "stand_in_server.h"
#include "support/fake_notebook_store.h"
#include "support/fake_source_store.h"
#include "support/wait.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <functional>
#include <memory>

inline NotebookModel homeNotebook(qint64 id, const QString& title, qint64 updatedMs = 0)
{
    NotebookModel notebook;
    notebook.id = id;
    notebook.title = title;
    notebook.updated_time = WDateTime::fromMillisecondsSinceEpoch(1700000000000 + updatedMs);
    return notebook;
}

inline SourceModel homeSource(qint64 id, qint64 nid, const QString& type, const QString& content = {})
{
    SourceModel source;
    source.id = id;
    source.nid = nid;
    source.type = type;
    if (!content.isEmpty())
        source.content = content;
    return source;
}

// A recorder that reports a running recording.
class RecordingNow : public testsupport::BareRecordingServices {
public:
    QString state() const override { return QStringLiteral("record"); }
};

// Folders the sidebar shows; its init can be made to fail.
class ListedFolders : public testsupport::BareFolderServices {
public:
    QList<FolderModel> folders;
    bool failInit = false;
    int syncs = 0;
    QList<FolderModel> list() const override { return folders; }
    QCoro::Task<void> init() override
    {
        if (failInit)
            throw WException(QStringLiteral("error"), QStringLiteral("folder table unreadable"));
        co_return;
    }
    QCoro::Task<void> syncFolderWithRemote() override
    {
        ++syncs;
        co_return;
    }
};

inline FolderModel homeFolder(qint64 fid, const QString& name)
{
    FolderModel folder;
    folder.id = fid;
    folder.fid = fid;
    folder.name = name;
    return folder;
}

// The home page against the stand-in server: private preferences and boxes, the holders the page
// reads, fresh services, the page in a window of the given size.
class HomeTest : public PageLayoutTest {
protected:
    void SetUp() override
    {
        PageLayoutTest::SetUp();
        ASSERT_TRUE(server.start());
        qputenv("OSTREL_API_BASE", server.baseUrl().toUtf8());
        AppConfig::setIdentity(AppConfig::identityFrom(WDeploymentSettings::load()));
        const QString dir = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath("home");
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        WStorageUtils::resetForTests(QDir(dir).filePath(QStringLiteral("prefs.json")));
        testsupport::await(WStorageUtils::init());
        // The sample notebook of a first run is its own suite's business: here it is made.
        testsupport::await(WStorageUtils::putBool(QStringLiteral("has_setup"), true));
        testsupport::await(WBoxStore::instance().deleteAllFromDisk());
        Services::resetForTests();
        useFakeStores();
        MacDesktopSubPageController::instance().resetForTesting();
        HomeTimings::setForTests({});
        settings = new SettingsProvider;
        WKeys::instance().mount(settings);
    }

    void TearDown() override
    {
        window.reset();
        MacDesktopSubPageController::instance().resetForTesting();
        WKeys::instance().resetForTests();
        delete users;
        delete settings;
        Services::resetForTests();
        HomeTimings::setForTests({});
        qunsetenv("OSTREL_API_BASE");
        WStorageUtils::resetForTests();
        WScreenUtil::instance().reset();
        PageLayoutTest::TearDown();
    }

    // Signs in `loginId` (a guest when it holds the device code "dev1").
    void signIn(const QString& loginId, const QString& email = {})
    {
        nlohmann::ordered_json json = { { "id", 7 }, { "login_id", loginId.toStdString() }, { "device_code", "dev1" } };
        if (!email.isEmpty())
            json["email"] = email.toStdString();
        delete users; // a test may sign in afresh
        users = new WUserProvider;
        users->setUser(WUser::fromJson(json));
        WKeys::instance().mount(users);
        QCoreApplication::processEvents();
    }

    // Writes the boxes and reads them into the start-up buffers, as start-up does.
    void storeLocally(const QList<NotebookModel>& notebooks, const QList<SourceModel>& sources = {})
    {
        WDiskStore<NotebookModel> notebookBox(
            QStringLiteral("notebook"), [](const NotebookModel& n) { return n.toJson(); },
            [](const nlohmann::ordered_json& j) { return NotebookModel::fromJson(j); },
            [](const NotebookModel& n) { return QString::number(n.id.value_or(0)); });
        testsupport::await(notebookBox.setList(std::vector<NotebookModel>(notebooks.begin(), notebooks.end())));
        WDiskStore<SourceModel> sourceBox(
            QStringLiteral("source"), [](const SourceModel& s) { return s.toJson(); },
            [](const nlohmann::ordered_json& j) { return SourceModel::fromJson(j); },
            [](const SourceModel& s) { return QString::number(s.id.value_or(0)); });
        testsupport::await(sourceBox.setList(std::vector<SourceModel>(sources.begin(), sources.end())));
        testsupport::await(testsupport::FakeNotebookStore::prepare());
        testsupport::await(testsupport::FakeSourceStore::prepare());
        Services::resetForTests();
        useFakeStores();
    }

    // The small notebook and source stores the page reads, each built on its first lookup with
    // what their prepare() read.
    static void useFakeStores()
    {
        Services::setLazy<NotebookServices>([] { return std::make_shared<testsupport::FakeNotebookStore>(); });
        Services::setLazy<SourceServices>([] { return std::make_shared<testsupport::FakeSourceStore>(); });
    }

    // `wrap` puts the page into what hosts it (a navigator, an overlay); none: the window itself.
    HomePage* openPage(bool isNewUser = false, QSize size = QSize(1280, 800),
        std::function<QWidget*(HomePage*)> wrap = {})
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, myColorTheme().background.toQColor());
        window->setPalette(palette);
        window->setAutoFillBackground(true);
        WScreenUtil::instance().attachWindow(window.get());
        // Holders are found through the navigator key, as under the app root.
        WKeys::instance().navigatorKey.mount(window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new HomePage(isNewUser, window.get());
        layout->addWidget(wrap ? wrap(page) : page);
        window->setAttribute(Qt::WA_DontShowOnScreen, true);
        window->show();
        QCoreApplication::processEvents();
        return page;
    }

    // Until the first load has ended one way or the other.
    bool waitLoaded()
    {
        return testsupport::waitUntil([&] {
            return page && (page->loadStat() == WStat::success || page->loadStat() == WStat::error);
        });
    }

    testserver::StandInServer server;
    std::unique_ptr<QWidget> window;
    QPointer<HomePage> page;
    SettingsProvider* settings = nullptr;
    WUserProvider* users = nullptr;
};
