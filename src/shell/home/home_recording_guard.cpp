/*
 * Answers whether a new notebook may be started now, and tells the user why when it may not.
 */
#include "shell/home/home_recording_guard.h"

#include "data/catalog/app_message_keys.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_i18n.h"
#include "shell/services/recording_services.h"

bool guardAgainstCreateNotebookWhileRecording()
{
    if (Services::get<RecordingServices>().isStop())
        return true;
    WLoadingUtils::showToast(wTr(Msg::detailsStopRecordingFirst));
    return false;
}
