/*
 * Turns lifecycle changes, recorder states, audio interruptions and the window's close into
 * actions on the shared recording service. Two single-shot timers, one for a pause and one for an
 * interruption, both end in handleAutoStopRecorder, which checks the state again before it stops
 * anything. A stop reported by the recorder leads through the next frame and a short delay to
 * openNotebookRequested, or just closes the recording page. The coroutines can outlast this
 * object, so after a wait they test a QPointer to it.
 */
#include "shell/home/home_recording_watch.h"

#include "data/config/config_provider_extension.h"
#include "kit/config/w_config_provider.h"
#include "data/models/source_model.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/navigation/w_navigator_observer.h"
#include "shell/services/recording_services.h"
#include "shell/services/source_services.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cmath>

namespace {

// The delay of the automatic stop of a paused recording; shorter when no configuration is loaded.
qint64 watchAutoFinishMs()
{
    if (!WConfigProvider::find())
        return 30000;
    return ConfigProviderExtension::inForce().autoFinishNotebookMs();
}

} // namespace

bool isInBackground(WAppLifecycleState state)
{
    return state == WAppLifecycleState::paused || state == WAppLifecycleState::inactive
        || state == WAppLifecycleState::hidden;
}

HomeRecordingWatch::HomeRecordingWatch(QWidget* page, QString subscriberId)
    : QObject(page)
    , m_page(page)
    , m_subscriberId(std::move(subscriberId))
    , m_recording(Services::shared<RecordingServices>())
{
    QPointer<HomeRecordingWatch> self(this);
    WEventEmitter::onAppLifecycleStateChanged(m_subscriberId, [self](WAppLifecycleState state) {
        if (self)
            self->handleLifecycle(state);
    });
    connect(m_recording.get(), &RecordingServices::recorderStateChanged, this,
        &HomeRecordingWatch::handleRecorderState);
    connect(m_recording.get(), &RecordingServices::interrupted, this, &HomeRecordingWatch::handleInterruption);
    // The window is the host's and may not hold the page yet: its close is caught on the way.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

HomeRecordingWatch::~HomeRecordingWatch()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    WEventEmitter::offAppLifecycleStateChanged(m_subscriberId);
    m_autoStopTimer.cancel();
    m_interruptTimer.cancel();
    m_closeBound.cancel();
}

// The stop a quit starts cannot finish once the event loop has ended, so the recording's last
// transcript and its saving would be lost: the window's close waits for them instead, bounded.
bool HomeRecordingWatch::eventFilter(QObject* watched, QEvent* event)
{
    // m_closeAllowed lets through the close that finishHeldClose sends itself; without it that
    // close would be held again while a recording still needs saving.
    if (event->type() != QEvent::Close || m_closeAllowed || !m_page)
        return false;
    QWidget* window = m_page->window();
    // The filter sits on the application and so sees the events of other objects too; a page that
    // is still its own window is not held.
    if (watched != window || window == m_page)
        return false;
    // A repeated close during the wait is swallowed too, without starting a second wait.
    if (!m_closeHeld && !recordingNeedsSaving())
        return false;
    event->ignore();
    if (!m_closeHeld)
        holdClose(window);
    return true;
}

bool HomeRecordingWatch::recordingNeedsSaving() const
{
    // Being stopped is not enough: a session that is still there keeps the close waiting.
    return !m_recording->isStop() || m_recording->hasSession();
}

void HomeRecordingWatch::holdClose(QWidget* window)
{
    m_closeHeld = true;
    m_closingWindow = window;
    QPointer<HomeRecordingWatch> self(this);
    // The time limit and the watch are in place before the stop starts, so a change reported
    // during that call is not missed.
    m_closeBound = WUiClock::instance().singleShot(kCloseWaitMs, this, [self] {
        if (self)
            self->finishHeldClose();
    });
    m_closeWatch = connect(m_recording.get(), &RecordingServices::changed, this, [this] {
        if (!recordingNeedsSaving())
            finishHeldClose();
    });
    // When the recording is stopped but its session remains, nothing is started here: the watch or
    // the limit ends the wait.
    if (!m_recording->isStop())
        spawn(m_recording->stop(), QStringLiteral("home.recordingWatch.close"));
    else if (!recordingNeedsSaving())
        finishHeldClose();
}

void HomeRecordingWatch::finishHeldClose()
{
    // The watch and the time limit may both arrive here; the first clears the flag and the other
    // finds nothing to do.
    if (!m_closeHeld)
        return;
    m_closeHeld = false;
    m_closeBound.cancel();
    disconnect(m_closeWatch);
    // close() sends its event back through eventFilter before it returns, so the pass is open just
    // for that call; if the window refuses, a later close is checked anew.
    m_closeAllowed = true;
    if (m_closingWindow)
        m_closingWindow->close();
    m_closeAllowed = false;
}

bool HomeRecordingWatch::isInBackground() const { return ::isInBackground(m_lifecycle); }

void HomeRecordingWatch::handleLifecycle(WAppLifecycleState state)
{
    m_lifecycle = state;
    switch (state) {
    case WAppLifecycleState::resumed:
        m_autoStopTimer.cancel();
        m_interruptTimer.cancel();
        emit resumed();
        break;
    case WAppLifecycleState::detached:
        spawn(m_recording->stop(), QStringLiteral("home.recordingWatch.detached"));
        break;
    case WAppLifecycleState::paused:
        armAutoStop(false);
        break;
    // Both count as background for isInBackground but start no timer themselves.
    case WAppLifecycleState::inactive:
    case WAppLifecycleState::hidden:
        break;
    }
}

void HomeRecordingWatch::armAutoStop(bool closePagesFirst)
{
    // One pending stop at a time: the latest call restarts the delay and its closePagesFirst
    // applies.
    m_autoStopTimer.cancel();
    QPointer<HomeRecordingWatch> self(this);
    m_autoStopTimer = WUiClock::instance().singleShot(watchAutoFinishMs(), this, [self, closePagesFirst] {
        if (!self)
            return;
        if (closePagesFirst && self->m_page)
            WNavigatorUtils::offUntilFirst(self->m_page);
        spawn(self->handleAutoStopRecorder(), QStringLiteral("home.recordingWatch.autoStop"));
    });
}

void HomeRecordingWatch::handleInterruption(const QVariantMap& data)
{
    if (data.value(QStringLiteral("isBegin")).toBool()) {
        const QVariant before = data.value(QStringLiteral("isRecordingBeforeInterruption"));
        // Absent counts as recording.
        m_resumeAfterInterruption = !(before.isValid() && !before.toBool());
        // Remembered so that the end of the interruption resumes this same recording and not one
        // started since.
        m_interruptedRecordId = m_recording->recordingId().value_or(QString());
        // In the foreground no stop is planned; the recording waits for the interruption's end.
        if (isInBackground()) {
            m_interruptTimer.cancel();
            QPointer<HomeRecordingWatch> self(this);
            m_interruptTimer = WUiClock::instance().singleShot(
                ConfigProviderExtension::inForce().audioInterruptResumeMs(), this, [self] {
                    if (self)
                        spawn(self->handleAutoStopRecorder(), QStringLiteral("home.recordingWatch.interruptStop"));
                });
        }
        return;
    }
    spawn(resumeAfterInterruption(), QStringLiteral("home.recordingWatch.resume"));
}

QCoro::Task<void> HomeRecordingWatch::resumeAfterInterruption()
{
    QPointer<HomeRecordingWatch> self(this);
    const std::shared_ptr<RecordingServices> recording = m_recording;
    // A blank id does not count as a match, so an end without a known recording does nothing.
    if (recording->isStop() || m_interruptedRecordId.trimmed().isEmpty()
        || recording->recordingId().value_or(QString()) != m_interruptedRecordId || !m_resumeAfterInterruption)
        co_return;
    QCoro::Task<bool> resuming = recording->resume(isInBackground());
    const bool resumed = co_await resuming;
    // If resuming fails, a planned stop stays in force.
    if (self && resumed)
        self->m_interruptTimer.cancel();
}

void HomeRecordingWatch::handleRecorderState(const QString& state)
{
    if (state != QLatin1String("pause"))
        m_interruptTimer.cancel();
    if (state == QLatin1String("pause")) {
        if (ConfigProviderExtension::inForce().autoStopAfterPause() && isInBackground())
            armAutoStop(true);
        return;
    }
    if (state != QLatin1String("stop"))
        return;
    const std::optional<NotebookModel> notebook = m_lastCreatedNotebook;
    if (!notebook)
        return;
    const double duration = m_recording->duration();
    const qint64 minimum = ConfigProviderExtension::inForce().minDurationInSec();
    // With a minimum of 3, a duration of 3 opens the notebook and 2.5 only closes the recording
    // page. NaN is tested by itself because the comparison is false for it, and it counts as long
    // enough.
    if (std::isnan(duration) || duration >= double(minimum)) {
        QPointer<HomeRecordingWatch> self(this);
        WCoreUtils::addPostFrameCallback([self, notebook = *notebook](qint64) {
            if (self)
                spawn(self->openCreatedNotebook(notebook), QStringLiteral("home.recordingWatch.open"));
        });
        // Asks for that frame: nothing else may repaint while the recording page stays as it is.
        if (m_page)
            m_page->update();
        return;
    }
    popMacDesktopRecordPageIfOpen();
}

QCoro::Task<void> HomeRecordingWatch::openCreatedNotebook(NotebookModel notebook)
{
    QPointer<HomeRecordingWatch> self(this);
    const std::optional<SourceModel> source = Services::get<SourceServices>().getSourceByNotebook(notebook);
    if (!source || source->type != QLatin1String(SourceTypes::audio2))
        co_return;
    co_await WUiClock::instance().delay(kOpenDelayMs);
    // The watch or the page may have gone during the delay.
    if (!self || !self->m_page)
        co_return;
    if (isMacDesktopRecordPageOpen()) {
        popMacDesktopRecordPageIfOpen();
        emit self->openNotebookRequested(notebook, false);
        co_return;
    }
    const WRoute* top = WNavigatorObserver::currentRoute();
    if (!top)
        co_return;
    // An unnamed route becomes an empty string and, like a name not listed here, opens nothing.
    // Only the recording route is replaced by the notebook.
    const QString name = top->name().value_or(QString());
    if (name == QLatin1String("/") || name == QLatin1String("home"))
        emit self->openNotebookRequested(notebook, false);
    else if (name == QLatin1String("record"))
        emit self->openNotebookRequested(notebook, true);
}

QCoro::Task<void> HomeRecordingWatch::handleAutoStopRecorder()
{
    QPointer<HomeRecordingWatch> self(this);
    const std::optional<SourceModel> selected = Services::get<SourceServices>().selectedAudioSource();
    if (selected && selected->payload && selected->payload->continuous.value_or(false))
        co_return;
    const std::shared_ptr<RecordingServices> recording = m_recording;
    // The state may have changed since the timer was set: a recording that has gone on is left
    // running.
    if (recording->isStop() || !recording->isPaused())
        co_return;
    QCoro::Task<bool> stopping = recording->stop();
    co_await stopping;
    if (self)
        popMacDesktopRecordPageIfOpen();
}
