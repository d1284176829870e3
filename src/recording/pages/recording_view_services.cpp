/*
 * Turns the parameter structs into the recording page and the record bar, giving both what
 * provider() returns, so that they work on the same recording.
 */
#include "recording/pages/recording_view_services.h"

#include "recording/pages/record_page.h"
#include "recording/views/record_sheet_bottom.h"

QWidget* RecordingViewServices::buildRecordPage(const RecordPageParams& params, QWidget* parent)
{
    return new RecordPage(params.source, params.startRecord, params.onCreated, provider(), parent);
}

QWidget* RecordingViewServices::buildRecordSheetBottom(const RecordSheetBottomParams& params, QWidget* parent)
{
    // Only isSheet is fixed here; the four callbacks come from the caller's params.
    return new RecordSheetBottom({ .isSheet = true,
                                     .onPause = params.onPause,
                                     .onResume = params.onResume,
                                     .onDone = params.onDone,
                                     .onTap = params.onTap },
        provider(), parent);
}
