/*
 * Declares the object that stands behind the outputs service interface. It has no fields, so one
 * shared instance can serve the callers, and whatever must last between calls is kept by the
 * classes it forwards to. Work that waits for the server or the user is returned as a task to
 * await, while the builders return their widget at once.
 */
#pragma once

#include "shell/services/output_services.h"

// The outputs subsystem's side of `OutputServices`: the quiz and flash-card pages and their
// options sheet, the podcast voices, settings sheet and page,
// the short-video sheets, preview and export.
class OutputServicesImpl : public OutputServices {
    Q_OBJECT
public:
    // The note may be left out; the road then starts from a default-made one.
    QCoro::Task<void> create(
        QWidget* page, OutputKind kind, std::optional<NoteModel> note, NotebookModel notebook) override;
    // Default arguments follow the static type of the caller's pointer, so this default has to
    // stay equal to the interface's.
    QCoro::Task<void> refresh(QWidget* context, NoteModel note, bool showLoading = false) override;
    QCoro::Task<void> checkLoading(QWidget* context, QList<NoteModel> notes) override;
    QList<WOptionItem> brainrotOptions() const override;
    QString speakerDisplayName(const PodcastItem& item) const override;
    QWidget* buildNotePage(const QString& kind, const NoteModel& note) override;
    // The result is optional, so callers have to test it before they use the options.
    QCoro::Task<std::optional<Options>> showPodcastConfigSheet(QWidget* context, QString title = {}) override;
    QCoro::Task<bool> showPodcastExportSheet(
        QWidget* context, NoteModel note, QList<WOptionItem> targets, ExportChoice onSelect) override;
    QCoro::Task<bool> showBrainrotExportSheet(
        QWidget* context, NoteModel note, QList<WOptionItem> targets, ExportChoice onSelect) override;
    // Takes no parent, which leaves the caller to place the dialog or delete it.
    QWidget* buildBrainrotPreviewDialog(const BrainrotModel& brainrot, const NoteModel& note) override;
    QCoro::Task<std::optional<Options>> showBrainrotConfigSheet(QWidget* context) override;
    QCoro::Task<std::optional<QuizCustomOptions>> showQuizCustomSheet(
        QWidget* context, QString type, std::optional<QString> language, std::optional<QString> input) override;

    QCoro::Task<std::optional<Options>> showSlideConfigSheet(QWidget* context, bool isInfographic) override;
    QCoro::Task<std::optional<Options>> showBlogConfigSheet(QWidget* context) override;
    QCoro::Task<std::optional<QString>> showOutlineListSheet(QWidget* context, QStringList outlineList) override;
    QCoro::Task<std::optional<QString>> showOutlineSheet(QWidget* context, QString outline) override;
};
