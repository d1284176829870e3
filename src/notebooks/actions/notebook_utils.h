#pragma once

#include "data/models/note_model.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <qcorotask.h>

#include <optional>

class QWidget;

// The actions on a whole notebook that every screen offers: each shows its own sheets,
// confirmations, indicators and toasts, writes through the notebook store and reports usage.
// `context` is the view that asked.
class NotebookUtils {
public:
    // The notebooks whose notes were loaded in this run (-1 for one without id).
    static QSet<qint64>& initNoteCache();
    static void clearInitNoteCache();

    static QCoro::Task<void> handleTapNotebook(QWidget* context, NotebookModel notebook, bool isCreate,
        std::optional<NoteModel> note = std::nullopt, bool replaceCurrentRoute = false);
    // The notebook as it now stands.
    static QCoro::Task<NotebookModel> handleRename(QWidget* context, NotebookModel notebook);
    // True when the user confirmed the deletion (even when it then failed).
    static QCoro::Task<bool> handleDelete(QWidget* context, NotebookModel notebook);
    static QCoro::Task<NotebookModel> handleTogglePin(QWidget* context, NotebookModel notebook);
    static QCoro::Task<NotebookModel> handleMoveToFolder(QWidget* context, NotebookModel notebook);

    static QCoro::Task<NotebookModel> handleToggleNotebookWebSharable(QWidget* context, NotebookModel notebook);
    static QCoro::Task<void> handleShareWebShareLink(NotebookModel notebook);
    static QCoro::Task<void> handleCopyWebShareLink(NotebookModel notebook);
    static QCoro::Task<void> handleTapNotebookShareTranscript(QWidget* context, NotebookModel notebook);
    static QCoro::Task<void> handleTapNotebookShareNotebook(QWidget* context, NotebookModel notebook);

    static QCoro::Task<void> handleExportFullNotebookAsText(
        QWidget* context, NotebookModel notebook, bool withTimestamp, bool withWatermark = true);
    static QCoro::Task<void> handleExportFullNotebookAsPdf(
        QWidget* context, NotebookModel notebook, bool withWatermark = true);
    static QCoro::Task<void> handlePrintFullNotebook(QWidget* context, NotebookModel notebook, bool withWatermark = true);
    static QCoro::Task<void> handleExportNotebookTranscriptAsPdf(QWidget* context, NotebookModel notebook,
        std::optional<SourceModel> source, bool withTimestamp, bool withWatermark);
    static QCoro::Task<void> handlePrintNotebookTranscript(QWidget* context, NotebookModel notebook,
        std::optional<SourceModel> source, bool withTimestamp, bool withWatermark);

    // Publishes the notebook through the outputs as a post of `type` ("slide", "image" ...), or of
    // the kind the user picks when none is given.
    static QCoro::Task<void> handlePublish(QWidget* context, NotebookModel notebook,
        std::optional<QString> type = std::nullopt, bool isInfographic = false);

    static QCoro::Task<void> handleMakePhoneCall(QWidget* context);
    static QCoro::Task<std::optional<QVariant>> handleImportNotebookFromKorvaleApp(QWidget* context);

    // Sends a usage event once per run: {"notebook_id"} and, when given, the flags.
    static void trackUsage(const QString& type, const NotebookModel& notebook, std::optional<bool> timestamp = std::nullopt,
        std::optional<bool> watermark = std::nullopt);

    // --- The texts of the exports, also for their tests.

    // The notes listed by the note store, and the source exports read: the first of the source
    // store's current notebook, else the notebook's first.
    static QList<NoteModel> notebookNotes();
    // The notebook's first source in the source store, as the share sheets and publishing take it.
    static std::optional<SourceModel> firstSource(const NotebookModel& notebook);
    static std::optional<SourceModel> exportSource(const NotebookModel& notebook);
    // The whole notebook as plain text for the share sheet.
    static QString fullNotebookText(const NotebookModel& notebook, QList<NoteModel> notes,
        const std::optional<SourceModel>& source, bool withTimestamp, bool withWatermark);
    // The whole notebook as Markdown for PDF; `noteWatermark` is each note's own watermark.
    static QString fullNotebookPdfMarkdown(const NotebookModel& notebook, QList<NoteModel> notes,
        const std::optional<SourceModel>& source, bool noteWatermark);
    // A source's transcript as PDF text: timed lines, or paragraphs of whole sentences.
    static QString transcriptPdfText(const SourceModel& source, bool withTimestamp);
};
