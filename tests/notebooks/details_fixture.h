#pragma once

#include "notebook_actions_fixture.h"

#include "data/db/w_db_extension.h"
#include "kit/w_event_emitter.h"
#include "notebooks/details/details_controller.h"
#include "notebooks/details/details_page.h"
#include "notes/create/note_create_utils.h"
#include "notes/generation/review_utils_extension.h"
#include "notes/store/template_provider.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/job/source_job.h"
#include "support/stderr_capture.h"

#include <QPointer>

namespace detailstest {

using namespace nbactionstest;

// The page's behaviour with the seams of the chat sheet recorded.
class SpyDetails : public DetailsController {
public:
    using DetailsController::DetailsController;
    QList<ChatRequest> chats;
    int chatStops = 0;

protected:
    QCoro::Task<void> openChatSheet(ChatRequest request) override
    {
        chats.append(request);
        co_return;
    }
    void stopChatStore() override { ++chatStops; }
};

// The stores of the notebook actions' fixture, a template store, a recording session the test
// sets, and pages opened over the navigator with their first frame run on manual time.
class DetailsFixture : public NotebookActionsFixture {
protected:
    void SetUp() override
    {
        NotebookActionsFixture::SetUp();
        recording = std::make_shared<RecordingAt>();
        recording->m_state = QStringLiteral("stop");
        Services::set<RecordingServices>(recording);
        templates = std::make_unique<TemplateProvider>();
        WKeys::instance().mount(templates.get());
        DetailsController::resetForTests();
        ReviewUtilsExtension::clearSetupReview();
        SourceJob::instance().resetForTests();
    }
    void TearDown() override
    {
        for (QPointer<SpyDetails>& page : pages)
            delete page.data();
        pages.clear();
        kittest::drainEvents();
        ReviewUtilsExtension::clearSetupReview();
        DetailsController::resetForTests();
        SourceJob::instance().resetForTests();
        templates.reset();
        NotebookActionsFixture::TearDown();
    }

    // Opens the notebook's page and runs its first frame.
    SpyDetails* openPage(const NotebookModel& notebook, bool isCreate = false)
    {
        auto* page = new SpyDetails({ .notebook = notebook, .isCreate = isCreate }, host);
        pages.append(page);
        page->open();
        WUiClock::instance().advance(0);
        kittest::drainEvents();
        return page;
    }

    // As the page widget closes it: its closing steps first, then the object.
    void closePage(SpyDetails* page)
    {
        pages.removeAll(QPointer<SpyDetails>(page));
        page->close();
        delete page;
    }

    // A recording session of the given id and state.
    void record(const QString& id, const QString& state = QStringLiteral("record"))
    {
        recording->m_id = id;
        recording->m_state = state;
        emit recording->changed();
    }

    int count(const QString& path, const QString& method = QStringLiteral("POST")) const
    {
        return int(server.requests(path, method).size());
    }

    std::optional<QString> cacheRow(const QString& key)
    {
        const std::optional<WCacheModel> row = await(WDbExtension::getCache(WDb::instance(), key));
        return row ? row->value : std::nullopt;
    }
    void putCache(const QString& key, const QString& value) { await(WDbExtension::createCache(WDb::instance(), key, value)); }

    // Runs the page's waits of `ms` and what they started.
    void advance(qint64 ms)
    {
        WUiClock::instance().advance(ms);
        kittest::drainEvents();
    }

    std::shared_ptr<RecordingAt> recording;
    std::unique_ptr<TemplateProvider> templates;
    QList<QPointer<SpyDetails>> pages;
};

} // namespace detailstest
