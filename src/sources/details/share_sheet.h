#pragma once

#include "data/models/source_model.h"
#include "ui_kit/sheets/common_share_sheet.h"
#include "ui_kit/sheets/transcript_sheet.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

// The share menu of one source on its details page, as a common share sheet titled
// "common.share": "add" alone for an image source; else "share" and "copy" (with a "more"
// control for audio and video links), and "export_audio" for audio. A tap reports
// (id, no timestamps, watermark, title) and closes the sheet; "more" closes it and asks the
// export options, whose record reaches the callback when the user continues.
class ShareSheet : public QWidget {
    Q_OBJECT
public:
    using OnChoice = std::function<void(const TranscriptSheetResult&)>;
    ShareSheet(OnChoice onChoice, SourceModel source, QWidget* parent = nullptr);

    static QList<CommonShareItem> itemsFor(const SourceModel& source);
    const QList<CommonShareItem>& items() const { return m_items; }
    CommonShareSheet* sheet() const { return m_sheet; }
    void choose(const CommonShareItem& item);
    // Closes the sheet and opens the options step for the item; the callback hears the record.
    void more(const CommonShareItem& item);

private:
    OnChoice m_onChoice;
    QList<CommonShareItem> m_items;
    CommonShareSheet* m_sheet = nullptr;
};
