#pragma once

#include "recording/session/record_provider_services.h"

// The recording services with the recording views: the recording page and the record bar over
// the recording holder.
class RecordingViewServices : public RecordProviderServices {
    Q_OBJECT
public:
    QWidget* buildRecordPage(const RecordPageParams& params, QWidget* parent) override;
    QWidget* buildRecordSheetBottom(const RecordSheetBottomParams& params, QWidget* parent) override;
};
