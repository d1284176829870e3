/*
 * Provides service fakes and a fixture for testing the notebook actions without a real server,
 * picker, printer or share sheet. The fakes answer from fields the test sets and log what they are
 * handed, so a test reads back their lists after running an action. SetUp puts a navigator under
 * the loading overlay, mounts the notebook, source and note stores into WKeys and registers the
 * export, output, print and share fakes. A test that needs a recording or a folder picker
 * registers RecordingAt or PickedFolders itself. TearDown unregisters the services before it frees
 * the stores and deletes the widgets.
 */
#pragma once

#include "notebooks_fixture.h"
#include "support/services/bare_services.h"

#include "data/extensions/notebook_model_extension.h"
#include "kit/theme/app_theme.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_route.h"
#include "kit/ui/w_share_utils.h"
#include "kit/w_custom_asset_loader.h"
#include "kit/w_i18n.h"
#include "notebooks/actions/notebook_utils.h"
#include "notebooks/notebook_services_impl.h"
#include "notebooks/store/notebook_provider.h"
#include "notes/store/note_provider.h"
#include "platform/fake/w_fake_platform.h"
#include "shell/navigation/w_navigator_observer.h"
#include "shell/services/export_services.h"
#include "shell/services/folder_services.h"
#include "shell/services/output_services.h"
#include "shell/services/recording_services.h"
#include "sources/store/source_provider.h"

#include <QAbstractButton>
#include <QLabel>

#include <deque>

namespace nbactionstest {

using namespace notebookstest;

// A recording in progress of the given session id.
class RecordingAt : public testsupport::BareRecordingServices {
public:
    QString state() const override { return m_state; }
    std::optional<QString> recordingId() const override { return m_id; }
    // The default makes a fresh instance count as recording, so a test sets only `m_id`.
    QString m_state = QStringLiteral("record");
    // Starts empty, which stands for a recording under way that has no session id.
    std::optional<QString> m_id;
};

// The folder picker answers what the test chose; none of `answers` left: a dismissal.
class PickedFolders : public testsupport::BareFolderServices {
public:
    QCoro::Task<std::optional<FolderChoice>> pickFolder(QWidget*, std::optional<qint64> currentFid) override
    {
        // Logged before the queue is looked at, so a dismissed picker still shows up in `asked`.
        asked.append(currentFid);
        if (answers.empty())
            co_return std::nullopt;
        // Two levels of optional are at work. An entry of nullopt is a real choice, returned as a
        // FolderChoice without a folder, while an empty queue returns no FolderChoice. With
        // `answers = { 77 }` the first call picks 77 and the second is a dismissal.
        const std::optional<qint64> answer = answers.front();
        answers.pop_front();
        co_return FolderChoice { answer };
    }
    std::deque<std::optional<qint64>> answers;
    QList<std::optional<qint64>> asked;
};

// Records what the notebook actions hand to rendering, sharing and publishing.
class RecordedExport : public testsupport::BareExportServices {
public:
    QCoro::Task<void> convertAndShare(QString markdown, std::optional<QString> date, std::optional<QString> title,
        QString fileName, bool withWatermark) override
    {
        // Logged before the possible throw, so a test can check what a failed share was asked to
        // do.
        shared.append({ markdown, date, title, fileName, withWatermark });
        if (fail)
            throw WException(QStringLiteral("error"), QStringLiteral("render failed"));
        co_return;
    }
    QCoro::Task<QByteArray> convert(QString markdown, std::optional<QString> date, std::optional<QString> title,
        bool withWatermark, bool printLayout) override
    {
        // convert() is given no file name, so that slot stays empty. The print layout flag goes to
        // `printLayouts` at the same index as this entry.
        rendered.append({ markdown, date, title, {}, withWatermark });
        printLayouts.append(printLayout);
        if (fail)
            throw WException(QStringLiteral("error"), QStringLiteral("render failed"));
        // Fixed bytes that do not depend on the input, so a test can recognise them further along.
        co_return QByteArray("%PDF-rendered");
    }
    QCoro::Task<void> showTranscriptShareSheet(QWidget*, NotebookModel notebook, SourceModel source) override
    {
        // Both ids are dereferenced, so the notebook and the source must have one. Notebook 41
        // with source 410 gives "transcript 41 410"; the other two sheets differ only in the
        // leading words, which tells a test which sheet was opened.
        sheets.append(QStringLiteral("transcript %1 %2").arg(*notebook.id).arg(*source.id));
        co_return;
    }
    void showNotebookShareSheet(
        QWidget*, const NotebookModel& notebook, const std::optional<SourceModel>& source) override
    {
        sheets.append(QStringLiteral("notebook %1 %2").arg(*notebook.id).arg(*source->id));
    }
    QCoro::Task<void> showFullNotebookShareSheet(QWidget*, NotebookModel notebook, SourceModel source) override
    {
        sheets.append(QStringLiteral("full notebook %1 %2").arg(*notebook.id).arg(*source.id));
        co_return;
    }
    QCoro::Task<std::optional<PublishProfileModel>> initPublishProfile() override { co_return profile; }
    QCoro::Task<bool> showPublishNamespacePage(QWidget*) override
    {
        ++namespacePages;
        co_return createsProfile;
    }
    QCoro::Task<std::optional<QString>> showPublishOptionsSheet(QWidget*) override
    {
        ++optionSheets;
        co_return chosenType;
    }
    QCoro::Task<void> showPublishDetailsPage(QWidget*, std::optional<PostModel> post) override
    {
        // A page opened without a post leaves nothing in `posts`, so an empty list does not prove
        // that the page stayed closed.
        if (post)
            posts.append(*post);
        co_return;
    }

    // One shape for both kinds of call, which lets a test compare a share and a render field by
    // field.
    struct Render {
        QString markdown;
        std::optional<QString> date;
        std::optional<QString> title;
        QString fileName;
        bool withWatermark = false;
    };
    QList<Render> shared;
    QList<Render> rendered;
    QList<bool> printLayouts;
    bool fail = false;
    QStringList sheets;
    // Starts as an empty profile rather than none, so publishing finds a profile unless the test
    // resets this.
    std::optional<PublishProfileModel> profile = PublishProfileModel {};
    bool createsProfile = false;
    int namespacePages = 0;
    // Left empty, the options sheet answers as if nothing was chosen.
    std::optional<QString> chosenType;
    int optionSheets = 0;
    QList<PostModel> posts;
};

// Notes what the notebook actions ask the outputs to publish: the notebook's id and the kind.
class PublishRequests : public testsupport::BareOutputServices {
public:
    QCoro::Task<void> publish(QWidget*, NotebookModel notebook, std::optional<OutputKind> kind) override
    {
        // Only the id and the kind are kept; either may be nullopt and is logged as such.
        published.append({ notebook.id, kind });
        co_return;
    }
    QList<std::pair<std::optional<qint64>, std::optional<OutputKind>>> published;
};

// The notebook store, source store and note store mounted over the stand-in server, English
// texts, a navigator whose routes the observer follows, the loading overlay, and the services
// the actions call out to replaced by recording fakes.
class NotebookActionsFixture : public NotebooksFixture {
protected:
    void SetUp() override
    {
        NotebooksFixture::SetUp();
        WCustomAssetLoader::setAssetRootForTesting(QStringLiteral(":/"));
        WI18n::instance().resetForTesting();
        // Blocks until the locale is in place, because the tests compare overlay and alert texts
        // with English wording.
        QCoro::waitFor(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
        // The link template is filled per notebook: uid 12345678 and id 31 make it end in
        // "?u=12345678&n=31".
        mountConfig(Json { { "copy_header", "Made with Ostrel" },
            { "notebook_share_template", "https://share.example/nb/{share_id}?u={uid}&n={nid}" } });
        AppTheme::instance().init(false);
        WNavigator::setAnimationsEnabled(false);
        WNavigatorObserver::resetForTesting();
        host = new QLabel(QStringLiteral("page"));
        // The navigator gets a pointer to `observer`, a member of the fixture, so the observer
        // outlives the widgets that TearDown deletes. `host` is the view of the first route and
        // the widget the tests pass to the actions.
        auto* navigator = new WNavigator(host, { &observer });
        nav = navigator;
        root = WLoadingUtils::init()(navigator);
        root->resize(900, 700);
        root->show();
        WKeys::instance().navigatorKey.mount(navigator);
        provider = std::make_shared<NotebookProvider>();
        // WKeys is handed a bare pointer here and for the two stores below. The fixture's smart
        // pointers are the owners and must hold on until the test is over.
        WKeys::instance().mount(provider.get());
        Services::set<NotebookServices>(std::make_shared<NotebookServicesImpl>());
        sources = std::make_unique<SourceProvider>();
        WKeys::instance().mount(sources.get());
        notes = std::make_unique<NoteProvider>();
        WKeys::instance().mount(notes.get());
        // The fixture keeps its own reference next to the one in Services, so tests can set
        // answers and read the logs directly.
        exporter = std::make_shared<RecordedExport>();
        Services::set<ExportServices>(exporter);
        outputs = std::make_shared<PublishRequests>();
        Services::set<OutputServices>(outputs);
        printer = std::make_shared<WFakePrintPanel>();
        WPlatformServices::setPrintPanel(printer);
        shareSheet = std::make_shared<WFakeShareSheet>();
        WPlatformServices::setShareSheet(shareSheet);
        // This cache is static and would otherwise carry entries over from an earlier test in the
        // same process.
        NotebookUtils::clearInitNoteCache();
    }
    void TearDown() override
    {
        WLoadingUtils::dismiss();
        Services::resetForTests();
        WPlatformServices::reset();
        notes.reset();
        sources.reset();
        provider.reset();
        // Only `root` is deleted here; `nav` and `host` are plain pointers that must not be used
        // after this.
        delete root;
        // Lets events still queued by the deleted widgets run out before the observer, theme and
        // texts are reset.
        kittest::drainEvents();
        WNavigatorObserver::resetForTesting();
        AppTheme::resetForTest();
        // Later suites of this binary read message keys untranslated.
        WI18n::instance().resetForTesting();
        // Later tests of this executable run routes animated, as the app does.
        WNavigator::setAnimationsEnabled(true);
        NotebooksFixture::TearDown();
    }

    // A notebook the server and the store both hold.
    NotebookModel serverNotebook(qint64 id, const QString& title = {})
    {
        // An empty title becomes "N" and the id, so notebook 5 is called "N5".
        NotebookModel model = notebook(id, title.isEmpty() ? QStringLiteral("N%1").arg(id) : title);
        // The record goes to the server first, so a later PUT or DELETE for this id has something
        // to act on. The model returned is the one the store hands back.
        server.addRecord(QStringLiteral("zub_notebook"), model.toJson());
        return await(provider->addToLocal(model));
    }

    SourceModel addSource(const char* json)
    {
        // The "nid" in the JSON ties the source to its notebook. Malformed JSON throws from the
        // parser and fails the test.
        return await(sources->addToLocal(SourceModel::fromJson(Json::parse(json))));
    }

    // What the overlay shows now, when it is a toast (or an error).
    static std::optional<QString> overlayText(WOverlayRequest::Kind kind = WOverlayRequest::Kind::toast)
    {
        const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
        // Nullopt means either an empty overlay or a request of another kind. A test that needs
        // the overlay to be empty has to look at currentRequest() itself.
        if (!shown || shown->kind != kind)
            return std::nullopt;
        return shown->text;
    }

    // Gives the view of the topmost route as a T, or null when there is no route or the view is of
    // another type. That makes it usable both as a wait condition and as a check that no alert is
    // open.
    template <typename T> T* top() const
    {
        WRoute* route = nav->currentRoute();
        return route ? qobject_cast<T*>(route->view()) : nullptr;
    }

    // The open alert's title, message and buttons, once it shows; then answers it.
    std::optional<QStringList> answerAlert(bool confirm)
    {
        if (!testsupport::waitUntil([&] { return top<WMacAlertView>() != nullptr; }))
            return std::nullopt;
        WMacAlertView* alert = top<WMacAlertView>();
        // The texts are gathered before the click, since answering may close the alert and take
        // its labels along. A label that is not found is skipped, which makes the list shorter
        // than expected.
        QStringList texts;
        for (const char* name : { "title", "message" })
            if (auto* label = alert->findChild<QLabel*>(QString::fromLatin1(name)))
                texts.append(label->text());
        for (QAbstractButton* button : alert->buttons())
            texts.append(button->text());
        // Button 0 cancels and button 1 confirms, in the order their texts are returned.
        alert->buttons().at(confirm ? 1 : 0)->click();
        return texts;
    }

    // Tests index into this list, so the order in which the events were posted matters.
    QList<LoggedRequest> tracks() const { return server.requests(QStringLiteral("/rest/zub_track"), QStringLiteral("POST")); }

    WNavigatorObserver observer;
    QLabel* host = nullptr;
    WNavigator* nav = nullptr;
    QWidget* root = nullptr;
    std::shared_ptr<NotebookProvider> provider;
    std::unique_ptr<SourceProvider> sources;
    std::unique_ptr<NoteProvider> notes;
    std::shared_ptr<RecordedExport> exporter;
    std::shared_ptr<PublishRequests> outputs;
    std::shared_ptr<WFakePrintPanel> printer;
    std::shared_ptr<WFakeShareSheet> shareSheet;
};

} // namespace nbactionstest
