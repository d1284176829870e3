#pragma once

#include "shell/services/output_services.h"

// The outputs subsystem's side of `OutputServices`: the quiz and flash-card road and pages, the
// podcast voices, settings sheet and page,
// the short-video sheets, preview and export; what has not landed here yet keeps
// the interface's defaults.
class OutputServicesImpl : public OutputServices {
    Q_OBJECT
public:
    QCoro::Task<void> create(QWidget* page, OutputKind kind, std::optional<NoteModel> note, NotebookModel notebook,
        OutputRequest request = {}) override;
    QCoro::Task<void> refresh(QWidget* context, NoteModel note, bool showLoading = false) override;
    QCoro::Task<void> checkLoading(QWidget* context, QList<NoteModel> notes) override;
    QCoro::Task<void> publish(QWidget* page, NotebookModel notebook, std::optional<OutputKind> kind) override;
    QList<WOptionItem> brainrotOptions() const override;
    QString speakerDisplayName(const PodcastItem& item) const override;
    QWidget* buildNotePage(OutputKind kind, const NoteModel& note) override;
    QCoro::Task<bool> exportNote(QWidget* context, OutputKind kind, NoteModel note, QList<WOptionItem> targets,
        ExportChoice onSelect) override;
    QWidget* buildBrainrotPreviewDialog(const BrainrotModel& brainrot, const NoteModel& note) override;
};
