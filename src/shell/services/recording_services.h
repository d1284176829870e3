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

// What the shell and later subsystems use of the recording session. The default answers as if
// nothing were recording: state "stop", and pause, resume and stop succeed without acting.
class RecordingServices : public QObject {
    Q_OBJECT
public:
    virtual QString state() const { return QStringLiteral("stop"); }
    virtual std::optional<QString> recordingId() const { return std::nullopt; }
    // Seconds recorded, as the last state event told.
    virtual double duration() const { return 0; }
    bool isStop() const { return state() == QLatin1String("stop"); }
    bool isPaused() const { return state() == QLatin1String("pause"); }
    // A recording is held: running, or stopped and its source not yet saved.
    virtual bool hasSession() const { return false; }

    virtual QCoro::Task<bool> pause();
    // False when the recording has reached its longest duration (it is stopped instead).
    virtual QCoro::Task<bool> resume(bool isInterrupted = false);
    // Ends live transcription and the recorder; the recording's source handling saves it.
    virtual QCoro::Task<bool> stop();
    virtual QCoro::Task<double> getDurationInSecond();
    // Whether the microphone may be used; a refusal offers the system settings. The default has no
    // recorder, so it refuses.
    virtual QCoro::Task<bool> checkPermissionAndPromoteSettingIfNeed();

    // --- The recording views the home page opens.

    // The recording page: with a new recorded-audio source it creates the notebook and the source
    // once recording starts (at once with `startRecord`) and hands the notebook to `onCreated`;
    // without a source it shows the running recording. The default is a titled placeholder.
    struct RecordPageParams {
        std::optional<SourceModel> source;
        bool startRecord = false;
        std::function<void(const NotebookModel&)> onCreated {};
    };
    virtual QWidget* buildRecordPage(const RecordPageParams& params, QWidget* parent);
    // The mini recording bar; none by default (no recording ever runs without a recorder).
    struct RecordSheetBottomParams {
        std::function<void()> onTap {};
        std::function<void()> onPause {};
        std::function<void()> onResume {};
        std::function<void()> onDone {};
    };
    virtual QWidget* buildRecordSheetBottom(const RecordSheetBottomParams& params, QWidget* parent)
    {
        Q_UNUSED(params);
        Q_UNUSED(parent);
        return nullptr;
    }

    // The phone-call page, pushed without waiting; the default opens nothing.
    virtual void showPhoneCallPage(QWidget* context) { Q_UNUSED(context); }

    // --- The recorded phone calls the home page polls. The default knows no calls.

    // The user's calls whose notebook has not arrived yet.
    virtual QList<CallModel> phoneCalls() const { return {}; }
    // The call the calling page follows, or none.
    virtual std::optional<CallModel> currentPhoneCall() const { return std::nullopt; }
    // Loads the verified number and the user's calls from the local database.
    virtual QCoro::Task<void> initPhoneCall();
    // The server's current record of the call (the given call while the same call is being
    // refreshed), or none.
    virtual QCoro::Task<std::optional<CallModel>> refreshCall(CallModel call);
    // For a finished call (status 3): its notebook and source stored locally and the call dropped;
    // none while they are not ready or the same call is being fetched.
    virtual QCoro::Task<std::optional<std::pair<CallModel, NotebookModel>>> fetchNotebook(CallModel call);
    // The import page of the companion recorder app: what it returned, none by default.
    virtual QCoro::Task<std::optional<QVariant>> showRecordFilePage(QWidget* context);

signals:
    void changed();
    void recorderStateChanged(const QString& state);
    // Interruptions of the audio input: "isBegin" and "isRecordingBeforeInterruption".
    void interrupted(const QVariantMap& data);
};

template <> struct ServiceDefault<RecordingServices> {
    static std::shared_ptr<RecordingServices> makeDefault() { return std::make_shared<RecordingServices>(); }
};
