#pragma once

#include "data/models/notebook_model.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_event_emitter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <qcorotask.h>

#include <memory>
#include <optional>

class QWidget;
class RecordingServices;

// Watches the one recording from underneath every page while the home page lives: stops a
// recording left paused or interrupted while the app is in the background, resumes one when an
// interruption ends, stops it when the app is being terminated, and when a recording started from
// the home page stops, opens its new notebook or closes the recording page.
class HomeRecordingWatch : public QObject {
    Q_OBJECT
public:
    // Listens to the recording and to the app's lifecycle under `subscriberId` until destroyed.
    HomeRecordingWatch(QWidget* page, QString subscriberId);
    ~HomeRecordingWatch() override;

    void handleLifecycle(WAppLifecycleState state);
    void handleInterruption(const QVariantMap& data);
    void handleRecorderState(const QString& state);

    // The notebook of the latest creation flow, if any: the one a stopped recording opens.
    void setLastCreatedNotebook(std::optional<NotebookModel> notebook) { m_lastCreatedNotebook = std::move(notebook); }

    bool isInBackground() const;
    bool isAutoStopPending() const { return m_autoStopTimer.isActive(); }
    bool isInterruptStopPending() const { return m_interruptTimer.isActive(); }

    // How long the opening step waits after the stop before it looks at the pages.
    static constexpr qint64 kOpenDelayMs = 500;
    // The longest a window close waits for the running recording to be stopped and saved.
    static constexpr qint64 kCloseWaitMs = 10000;

    // True while a close of the window waits for the recording's stop.
    bool isCloseHeld() const { return m_closeHeld; }

signals:
    // `notebook` is to open as just created; `replace` swaps it for the route on top.
    void openNotebookRequested(const NotebookModel& notebook, bool replace);
    // The app came back to the foreground.
    void resumed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void armAutoStop(bool closePagesFirst);
    QCoro::Task<void> handleAutoStopRecorder();
    QCoro::Task<void> resumeAfterInterruption();
    QCoro::Task<void> openCreatedNotebook(NotebookModel notebook);
    bool recordingNeedsSaving() const;
    void holdClose(QWidget* window);
    void finishHeldClose();

    QPointer<QWidget> m_page;
    QString m_subscriberId;
    std::optional<NotebookModel> m_lastCreatedNotebook;
    std::shared_ptr<RecordingServices> m_recording;
    WAppLifecycleState m_lifecycle = WAppLifecycleState::resumed;
    WUiTimer m_autoStopTimer;
    WUiTimer m_interruptTimer;
    QString m_interruptedRecordId;
    bool m_resumeAfterInterruption = false;
    QPointer<QWidget> m_closingWindow;
    WUiTimer m_closeBound;
    QMetaObject::Connection m_closeWatch;
    bool m_closeHeld = false;
    bool m_closeAllowed = false;
};

// Paused, inactive and hidden count as the background; resumed and detached do not.
bool isInBackground(WAppLifecycleState state);
