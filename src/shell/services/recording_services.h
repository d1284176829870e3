#pragma once

#include "data/models/call_model.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "shell/services/services.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <qcorotask.h>

class QWidget;

#include <functional>
#include <optional>
#include <utility>

class QWidget;

// What the shell and later subsystems use of the recording session.
class RecordingServices : public QObject {
    Q_OBJECT
public:
    virtual QString state() const = 0;
    virtual std::optional<QString> recordingId() const = 0;
    // Seconds recorded, as the last state event told.
    virtual double duration() const = 0;
    bool isStop() const { return state() == QLatin1String("stop"); }
    bool isPaused() const { return state() == QLatin1String("pause"); }
    // A recording is held: running, or stopped and its source not yet saved.
    virtual bool hasSession() const = 0;

    virtual QCoro::Task<bool> pause() = 0;
    // False when the recording has reached its longest duration (it is stopped instead).
    virtual QCoro::Task<bool> resume(bool isInterrupted = false) = 0;
    // Ends live transcription and the recorder; the recording's source handling saves it.
    virtual QCoro::Task<bool> stop() = 0;
    virtual QCoro::Task<double> getDurationInSecond() = 0;
    // Whether the microphone may be used; a refusal offers the system settings.
    virtual QCoro::Task<bool> checkPermissionAndPromoteSettingIfNeed() = 0;

    // --- The recording views the home page opens.

    // The recording page: with a new recorded-audio source it creates the notebook and the source
    // once recording starts (at once with `startRecord`) and hands the notebook to `onCreated`;
    // without a source it shows the running recording.
    struct RecordPageParams {
        std::optional<SourceModel> source;
        bool startRecord = false;
        std::function<void(const NotebookModel&)> onCreated {};
    };
    virtual QWidget* buildRecordPage(const RecordPageParams& params, QWidget* parent) = 0;
    // The mini recording bar, when a recording runs.
    struct RecordSheetBottomParams {
        std::function<void()> onTap {};
        std::function<void()> onPause {};
        std::function<void()> onResume {};
        std::function<void()> onDone {};
    };
    virtual QWidget* buildRecordSheetBottom(const RecordSheetBottomParams& params, QWidget* parent) = 0;

    // The phone-call page, pushed without waiting.
    virtual void showPhoneCallPage(QWidget* context) = 0;

    // --- The recorded phone calls the home page polls.

    // The user's calls whose notebook has not arrived yet.
    virtual QList<CallModel> phoneCalls() const = 0;
    // The call the calling page follows, or none.
    virtual std::optional<CallModel> currentPhoneCall() const = 0;
    // Loads the verified number and the user's calls from the local database.
    virtual QCoro::Task<void> initPhoneCall() = 0;
    // The server's current record of the call (the given call while the same call is being
    // refreshed), or none.
    virtual QCoro::Task<std::optional<CallModel>> refreshCall(CallModel call) = 0;
    // For a finished call (status 3): its notebook and source stored locally and the call dropped;
    // none while they are not ready or the same call is being fetched.
    virtual QCoro::Task<std::optional<std::pair<CallModel, NotebookModel>>> fetchNotebook(CallModel call) = 0;
    // The import page of the companion recorder app: what it returned, none when closed.
    virtual QCoro::Task<std::optional<QVariant>> showRecordFilePage(QWidget* context) = 0;

signals:
    void changed();
    void recorderStateChanged(const QString& state);
    // Interruptions of the audio input: "isBegin" and "isRecordingBeforeInterruption".
    void interrupted(const QVariantMap& data);
};

