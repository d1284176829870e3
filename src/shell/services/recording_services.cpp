/*
 * Answers for a session in which nothing is recorded. No call here waits on anything or emits a
 * signal, so each task is already complete when it is returned. Pausing, resuming and stopping
 * report success, while the microphone check refuses.
 */
#include "shell/services/recording_services.h"

#include "data/catalog/app_message_keys.h"
#include "shell/services/service_placeholder_page.h"

QCoro::Task<bool> RecordingServices::pause()
{
    co_return true;
}

QCoro::Task<bool> RecordingServices::resume(bool isInterrupted)
{
    Q_UNUSED(isInterrupted);
    // True tells the caller that the longest duration has not been reached.
    co_return true;
}

QCoro::Task<bool> RecordingServices::stop()
{
    co_return true;
}

QCoro::Task<double> RecordingServices::getDurationInSecond()
{
    co_return 0.0;
}

QCoro::Task<bool> RecordingServices::checkPermissionAndPromoteSettingIfNeed()
{
    co_return false;
}

QCoro::Task<void> RecordingServices::initPhoneCall()
{
    co_return;
}

QCoro::Task<std::optional<CallModel>> RecordingServices::refreshCall(CallModel call)
{
    Q_UNUSED(call);
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::pair<CallModel, NotebookModel>>> RecordingServices::fetchNotebook(CallModel call)
{
    Q_UNUSED(call);
    // None reads as "not ready yet", so the caller gets no notebook and the call is not dropped.
    co_return std::nullopt;
}

QWidget* RecordingServices::buildRecordPage(const RecordPageParams& params, QWidget* parent)
{
    Q_UNUSED(params);
    // The parameters are ignored, so onCreated never runs and no notebook or source is made.
    return new ServicePlaceholderPage(Msg::sheetFeatureRecordAudio, parent);
}
