#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/net/w_cancel_token.h"
#include "sources/actions/live_transcript_publish.h"
#include "sources/wizard/source_link_data.h"
#include "ui_kit/sheets/transcript_sheet.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcorotask.h>

#include <functional>
#include <optional>

#include <nlohmann/json_fwd.hpp>

class QWidget;
class WLogger;

// The named inputs of SourceUtils::beforeCreateSource.
struct SourceCreateInputs {
    std::optional<QString> content {};
    std::optional<QString> file {};
    QStringList files {};
};

// Adding a source: the wizard that asks for the material of a source type and prepares an unsaved
// source, and the creation of that source under a notebook, each routed by the type. The audio
// roads live in source_utils_audio.h (a recording's in RecordedSourceSession), PDF and images in
// their own files. The actions on an
// existing source (images, speakers, the live transcript) are in sources/actions.
class SourceUtils {
public:
    // The text sheet's form: "text" and, when given, "title".
    using TextForm = QMap<QString, QString>;
    // Builds a link sheet around its submit callback; the sheet is shown as a modal bottom sheet.
    using YoutubeUrlSheetFactory = std::function<QWidget*(std::function<void(const YoutubeUrlData&)> onSubmit)>;
    using WebsiteUrlSheetFactory = std::function<QWidget*(std::function<void(const WebsiteMeta&)> onSubmit)>;

    // Tag "NoteSourceHandler".
    static const WLogger& logger();

    // `type` is a source type or "media_" + a type for shared-in material (then no picker is
    // shown for what is handed in). The unsaved source, or none when the user stopped.
    static QCoro::Task<std::optional<SourceModel>> beforeCreateSource(
        QWidget* context, QString type, bool isLive, bool deviceTranscript, SourceCreateInputs inputs = {});
    // Creates the prepared source under the notebook. An unknown type fails with an "error".
    static QCoro::Task<std::optional<SourceModel>> handleCreateSource(
        NotebookModel notebook, SourceModel source, bool useDeviceTranscribe, WCancelTokenPtr cancelToken = {});

    // The link-tap handler of notes shown beside an audio or video source: web addresses open
    // outside, time marks open the video there or seek the audio view registered under
    // `seekKey` (SourceSeekTargets). Empty for other sources.
    using LinkHandler = std::function<void(const QString& link)>;
    static LinkHandler createHandleTapLink(const SourceModel& source, const QString& seekKey);
    // Opens the source's details page, as an in-window sub page with `asSubPage`, else pushed
    // modally; the page's result, or none when nothing opens (the source is being recorded).
    static QCoro::Task<std::optional<QVariant>> handleTapSource(
        QWidget* context, SourceModel source, NotebookModel notebook, bool asSubPage);
    // The details page's actions on the source: "copy", "edit", "export", "export_audio", "share"
    // and "add"; any other id does nothing. Copy and share follow the chosen timestamps and
    // watermark.
    static void handleSourceDetailsAction(QWidget* context, const SourceModel& source, const NotebookModel& notebook,
        const TranscriptSheetResult& choice);

    // Edit, copy and share of the content, through SourceContentActions.
    static void handleEditSourceContent(QWidget* context, const SourceModel& source);
    static void handleCopySourceContent(
        QWidget* context, const SourceModel& source, bool withTimestamp = true, bool withWatermark = true);
    static void handleShareSourceContent(QWidget* context, const SourceModel& source, const NotebookModel& notebook,
        bool withTimestamp = true, bool withWatermark = true);
    static void handleShareSourceAudio(const SourceModel& source);
    // Runs the source's server transcription again (an audio source that is not local only).
    // Never fails.
    static QCoro::Task<void> handleReTranscribe(SourceModel source);

    // --- Actions on an existing source, through the mounted `SourceProvider`.

    // Adds photos after the source's images, up to "source_max_image"; the updated source, or the
    // given one when nothing was added. Picker and upload failures reach the caller.
    static QCoro::Task<SourceModel> handleAddSourceImage(QWidget* context, SourceModel source);
    // Removes the image at `index` of `images`; an image source keeps at least one image.
    static QCoro::Task<SourceModel> handleDeleteSourceImage(
        SourceModel source, SourceImage image, qsizetype index, QList<SourceImage> images);
    // Renames `oldName` in every segment, or with `full` false only in the segment at
    // `partialTranscriptIndex`. Failures end in a toast; the stored source changes only once the
    // new transcript file is stored, and the old file goes once the server has the new address.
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

    // The text sheet; the submitted form, or none when it was closed otherwise.
    static QCoro::Task<std::optional<TextForm>> showSourceTextFormDialog(QWidget* context, bool autofocus,
        std::optional<TextForm> initialForm = std::nullopt, std::optional<QString> title = std::nullopt);
    // The PDF options menu: "pdf" or "text", or none.
    static QCoro::Task<std::optional<QString>> showPdfOptionsDialog(QWidget* context);
    // The photos to add: one camera shot or a gallery pick; empty when nothing is to be added.
    static QCoro::Task<QStringList> showImageSourceFormDialog(QWidget* context, bool isCamera);

    // The generic creation step of every non-audio source, and the video-link one before it.
    static QCoro::Task<std::optional<SourceModel>> _handleCreateImageSource(
        NotebookModel notebook, SourceModel source, WCancelTokenPtr cancelToken);
    static QCoro::Task<std::optional<SourceModel>> _handleCreateYoutubeSource(
        NotebookModel notebook, SourceModel source, WCancelTokenPtr cancelToken);

    // The link sheets in use; a factory left empty restores the plain stand-in sheet.
    static void setYoutubeUrlSheet(YoutubeUrlSheetFactory factory);
    static void setWebsiteUrlSheet(WebsiteUrlSheetFactory factory);

    // The working type of a wizard input: lower-cased, the first "media_" removed.
    static QString workingType(const QString& type);

private:
    // Stores the source's text (a file for "text2", "pdf2" and web pages) under the loading
    // overlay: the file's URL, none when nothing is stored; a failure is "message.tmp_error".
    static QCoro::Task<std::optional<QString>> storeSourceText(SourceModel source);
    static QCoro::Task<std::optional<SourceModel>> handleTextSource(
        QWidget* context, SourceModel source, std::optional<QString> content);
    static QCoro::Task<std::optional<SourceModel>> handleWebsiteSource(QWidget* context, SourceModel source);
    static QCoro::Task<std::optional<SourceModel>> handleYoutubeSource(QWidget* context, SourceModel source);
    static QCoro::Task<std::optional<SourceModel>> handlePdfSource(
        QWidget* context, SourceModel source, std::optional<QString> file);
    static QCoro::Task<std::optional<SourceModel>> handlePdfFileSource(
        QWidget* context, SourceModel source, std::optional<QString> file);
    static QCoro::Task<std::optional<SourceModel>> handlePdfTextSource(QWidget* context, SourceModel source);
    static QCoro::Task<std::optional<SourceModel>> handleImageSource(
        QWidget* context, SourceModel source, QString workingType, bool shared, SourceCreateInputs inputs);
};
