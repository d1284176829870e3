// How the home page starts: its first load, listeners and recording watch once it is built.
#include "shell/home/home_creation.h"
#include "shell/home/home_page.h"
#include "shell/home/home_recording_watch.h"
#include "shell/home/home_startup.h"
#include "shell/home/home_timings.h"

#include "kit/async/spawn.h"
#include "shell/services/source_services.h"
#include "shell/w_event_emitter_extension.h"
#include "ui_kit/scroll/w_scroll_controller.h"

void HomePage::startOnceBuilt()
{
    // Once the page has its place and size: the first load (a library the box holds is loaded at
    // once and built at the page's real width), then the page's own listeners.
    WUiClock::instance().singleShot(0, this, [this] {
        if (m_started)
            return;
        m_started = true;
        m_startup->start();
        initEvents();
        initListener();
    });
}

void HomePage::initEvents()
{
    m_recordingWatch = new HomeRecordingWatch(this, m_subscriberId);
    m_recordingWatch->setLastCreatedNotebook(m_creation->lastCreatedNotebook());
    connect(m_creation, &HomeCreation::lastCreatedNotebookChanged, m_recordingWatch,
        &HomeRecordingWatch::setLastCreatedNotebook);
    connect(m_recordingWatch, &HomeRecordingWatch::openNotebookRequested, m_creation,
        [this](const NotebookModel& notebook, bool replace) {
            spawn(m_creation->openCreatedPage(notebook, replace), QStringLiteral("home.handleTap"));
        });
    connect(m_recordingWatch, &HomeRecordingWatch::resumed, this, [this] {
        spawn(m_startup->updatePendingTranscribe(), QStringLiteral("home.updatePendingTranscribe"));
    });
    m_creation->initEvents();
}

void HomePage::initListener()
{
    QPointer<HomePage> self(this);
    connect(&WEventEmitterExtension::instance(), &WEventEmitterExtension::addedNotebook, this, [self] {
        if (!self)
            return;
        // After the next frame and a pause, the new notebook at the top comes into view.
        WUiClock::instance().singleShot(HomeTimings::current().scrollToTopDelayMs, self, [self] {
            if (self && self->m_scrollController->hasClients())
                self->m_scrollController->animateTo(0, HomeTimings::current().scrollToTopMs);
        });
    });
    connect(&WEventEmitterExtension::instance(), &WEventEmitterExtension::openMacNotebookRequested, this,
        [self](const MacOpenNotebookEvent& event) {
            if (!self)
                return;
            WUiClock::instance().singleShot(0, self, [self, event] {
                if (!self)
                    return;
                const bool isCreate = event.isCreate.value_or(false);
                self->showEmbedded(event.notebook.id, event.note, isCreate,
                    isCreate ? Services::get<SourceServices>().getSourceByNotebook(event.notebook) : std::nullopt);
            });
        });
}

void HomePage::removeEvents()
{
    delete m_recordingWatch;
}
