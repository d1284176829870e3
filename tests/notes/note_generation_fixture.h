/*
 * Gives the note generation tests a navigator, stores and a scripted server to run one exchange
 * after another. A test can set the server's answer with script, start a generation, wait with
 * requestArrived or settled, and then read the note through statusOf and answerOf or the announced
 * notes in `added`. SetUp changes state shared by the whole process, such as services, locale,
 * clock and pacing, so TearDown has to put it back for the suites that follow. The ids 100, 200
 * and 300 tie the notebook, source, note and request together.
 */
#pragma once

#include "note_store_fixture.h"
#include "support/services/bare_services.h"

#include "data/catalog/data_resources.h"
#include "data/extensions/note_model_extension.h"
#include "data/net/ws/ws_chat_apis.h"
#include "export/md_export_services.h"
#include "export/view/my_markdown.h"
#include "kit/store/w_disk_store.h"
#include "kit/theme/app_theme.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "kit/w_kit_resources.h"
#include "kit/w_locale.h"
#include "notes/generation/summary_generation.h"
#include "notes/pages/summary_page.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/source_services_impl.h"
#include "sources/store/source_provider.h"
#include "stand_in_ws.h"
#include "support/task_outcome.h"

#include <QLabel>

#include <memory>

namespace notegentest {

using namespace notestoretest;
using testserver::WsScript;
namespace NME = NoteModelExtension;

// The stand-in server with notebook 100 open: its text source 200 in use, its pinned note 300
// stored in "note_100", the source and note stores mounted, manual interface time, pieces
// released without pacing waits, and "AddedNote" counted.
class NoteGenerationFixture : public NoteStoreFixture {
protected:
    void SetUp() override
    {
        // Comes first because the lines below already use what the base provides, such as
        // `notebooks`.
        NoteStoreFixture::SetUp();
        // An empty configuration differs from none: with one mounted the note answer limit is
        // 60000, without a holder it is 600000.
        mountConfig(Json::object());
        AppTheme::instance().init(false);
        // Has to be in place before a page is built, since markdownOf expects the page's view to
        // be this subsystem's MyMarkdown.
        Services::set<ExportServices>(std::make_shared<MdExportServices>());
        initKitResources();
        initDataResources();
        await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
        WNavigator::setAnimationsEnabled(false);
        host = new QLabel(QStringLiteral("notebook"));
        navigatorView = std::make_unique<WNavigator>(host);
        navigatorView->resize(900, 700);
        WKeys::instance().navigatorKey.mount(navigatorView.get());
        WUiClock::instance().setManual(true);
        WsChatApis::instance().setPaceInterval([](std::chrono::microseconds) { return 0; });
        // Replaces the list, so notebook 100 is the only one the tests see.
        notebooks->notebooks = { openNotebook() };

        sources = std::make_shared<SourceProvider>();
        WKeys::instance().mount(sources.get());
        Services::set<SourceServices>(std::make_shared<SourceServicesImpl>());
        SourceModel text;
        text.id = 200;
        text.nid = 100;
        text.stat = 1;
        text.type = QStringLiteral("text");
        text.title = QStringLiteral("Kick-off minutes");
        text.content = QStringLiteral("We agreed on the launch plan.");
        await(sources->addToLocal(text));
        sources->setCurrentNotebook(openNotebook(), false);

        // stat 9 is 0x8 | 0x1: the summary kind plus the pin.
        NoteModel pinned = noteOf(R"({"id":300,"key":1700000000300,"nid":100,"stat":9,"title":"Agenda",
            "updated_time":"2025-06-01T10:00:00.000"})");
        NME::setLazyContent(pinned, QStringLiteral("The agenda."));
        // Written before the provider is created, so the note is already stored when start runs.
        store(100, { pinned });
        provider = std::make_unique<NoteProvider>();
        WKeys::instance().mount(provider.get());
        await(provider->start(openNotebook(), true, true));

        // Connected last, so nothing announced during the setup is counted. The lambda captures
        // `this` without a context object, so Qt will not drop the connection when the fixture
        // goes; TearDown must.
        addedWatch = QObject::connect(&WEventEmitterExtension::instance(), &WEventEmitterExtension::addedNote,
            [this](const NoteModel& note) { added.append(note); });
    }

    void TearDown() override
    {
        QObject::disconnect(addedWatch);
        MacDesktopSubPageController::instance().resetForTesting();
        // Let exchanges that are still closing finish before the server goes.
        waitUntil([this] { return server.openWebSockets() == 0; });
        // timing() gives access to shared values; assigning `{}` restores the defaults after a
        // test that changed them.
        SummaryGeneration::timing() = {};
        WsChatApis::instance().setPaceInterval({});
        WUiClock::instance().setManual(false);
        provider.reset();
        sources.reset();
        navigatorView.reset();
        AppTheme::resetForTest();
        Services::set<ExportServices>(std::make_shared<testsupport::BareExportServices>());
        // Later suites of this executable read message keys untranslated.
        WI18n::instance().resetForTesting();
        // The base goes down last, because the server polled above belongs to it.
        NoteStoreFixture::TearDown();
    }

    static NotebookModel openNotebook()
    {
        NotebookModel model;
        model.id = 100;
        model.title = QStringLiteral("Launch");
        return model;
    }

    // A new meeting note of notebook 100, as the create pipeline hands it to the page.
    static NoteModel newMeetingNote()
    {
        NoteModel note;
        note.nid = 100;
        note.title = QStringLiteral("Meeting minutes");
        NME::setStatByType(note, QStringLiteral("meeting"));
        return note;
    }

    // Names the source, note and notebook created in SetUp, so the ids must change together. `{
    // 200 }` becomes a one-element JSON array, not a number.
    static Json meetingRequest()
    {
        return Json { { "v", 3 }, { "type", "meeting" }, { "sources", { 200 } }, { "notes", { 300 } }, { "nid", 100 },
            { "link", true } };
    }

    void script(WsScript script, const QString& path = QStringLiteral("/ws/zub_summary"))
    {
        server.setWsScript(path, std::move(script));
    }

    // Waits until the stand-in has read the request of the exchange number `n` on `path`.
    bool requestArrived(int n = 1, const QString& path = QStringLiteral("/ws/zub_summary"))
    {
        // `n` counts from 1: for n = 2 the log needs two entries and index 1 is examined. An entry
        // can be logged before its body has been read, hence the null check.
        return waitUntil([&] {
            const QList<LoggedRequest> list = server.requests(path, QStringLiteral("WS"));
            return list.size() >= n && !list.at(n - 1).json.is_null();
        });
    }

    // True says only that the task is over, not how it ended; the outcome itself tells that.
    template <typename T> static bool settled(const std::shared_ptr<testsupport::TaskOutcome<T>>& outcome)
    {
        return waitUntil([&] { return outcome->done; });
    }

    // Closed pages go with the deferred deletions, which a test's own event loop does not run.
    template <typename T> static bool pageGone(const QPointer<T>& page)
    {
        // The deletions are sent in every round, because the page may be closed while this is
        // waiting. The QPointer turns null once the page is destroyed.
        return waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return page.isNull();
        });
    }

    // The page's Markdown view (the export subsystem's, installed above).
    static MyMarkdown* markdownOf(const SummaryPage* page) { return qobject_cast<MyMarkdown*>(page->markdownView()); }

    static QString statusOf(const NoteModel& note) { return note.ws_status.value_or(QString()); }
    // Takes a copy because lazyData may keep what it decodes in the note it is given; the caller's
    // note stays as it was.
    static QString answerOf(NoteModel note) { return NME::lazyData(note).answer.value_or(QString()); }

    QLabel* host = nullptr;
    std::unique_ptr<WNavigator> navigatorView;
    std::shared_ptr<SourceProvider> sources;
    std::unique_ptr<NoteProvider> provider;
    QList<NoteModel> added;
    QMetaObject::Connection addedWatch;
};

} // namespace notegentest
