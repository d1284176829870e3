#include "shell/services/recording_services.h"

QCoro::Task<bool> RecordingServices::pause()
{
    co_return true;
}

QCoro::Task<bool> RecordingServices::resume(bool isInterrupted)
{
    Q_UNUSED(isInterrupted);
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
