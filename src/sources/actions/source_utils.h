#pragma once

#include "data/models/audio_transcript.h"
#include "data/models/source_model.h"
#include "kit/net/w_cancel_token.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

class QWidget;

// Where a shared live transcript is published: "<folder>/<share id>.json", overwritten each time.
inline constexpr const char* kLiveTranscriptFolder = "app/web/link_transcript_sync";

// How one live-transcript publish runs.
struct LiveTranscriptPublish {
    WCancelTokenPtr cancelToken;
    // False (sharing being turned off) skips the sharing test and takes over a running upload.
    bool checkSharable = true;
    // Members added to the document last, replacing those of the same name.
    std::shared_ptr<const nlohmann::ordered_json> extraData;
    bool isFinal = false;
    std::optional<QString> title;
};

// The actions that change an existing source: its images, its speaker labels and the published
// live transcript. Every change goes through the mounted `SourceProvider`.
class SourceUtils {
public:
    // Adds photos after the source's images, up to "source_max_image"; the updated source, or the
    // given one when nothing was added. Picker and upload failures reach the caller.
    static QCoro::Task<SourceModel> handleAddSourceImage(QWidget* context, SourceModel source);
    // Removes the image at `index` of `images`; an image source keeps at least one image.
    static QCoro::Task<SourceModel> handleDeleteSourceImage(
        SourceModel source, SourceImage image, qsizetype index, QList<SourceImage> images);
    // Renames `oldName` in every segment, or with `full` false only in the segment at
    // `partialTranscriptIndex`. Failures end in a toast; the stored source changes only once the
    // new transcript file is stored.
    static QCoro::Task<void> handleUpdateSpeaker(SourceModel source, QString oldName, QString newName, bool full = true,
        std::optional<qsizetype> partialTranscriptIndex = std::nullopt);
    // Switches "hide_speaker" between true and absent on the store's copy.
    static QCoro::Task<SourceModel> handleToggleSourceHideSpeaker(SourceModel source);
    // Uploads the transcript (the given segments, else the source's) as the public JSON document.
    // One upload at a time: an ordinary update arriving meanwhile is dropped, a final one waits
    // for its turn. Upload failures reach the caller.
    static QCoro::Task<void> handleUpdateLiveTranscript(
        SourceModel source, std::optional<QList<AudioTranscript>> segments, LiveTranscriptPublish options = {});

    // The published document: title, times, isFinal, the rows newest first, totalRecords, then
    // the extra data.
    static nlohmann::ordered_json liveTranscriptDocument(
        const SourceModel& source, const QList<AudioTranscript>& segments, const LiveTranscriptPublish& options);
    // Whether a live-transcript upload is running.
    static bool isUpdatingLiveTranscript();

private:
    SourceUtils() = default;
};
