#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"

#include <QWidget>

#include <qcorotask.h>

#include <optional>

// Where the notebook, transcript and live-transcript share sheets open. Each completes when its
// sheet closes.
namespace ShareSheetOpeners {

QCoro::Task<void> showNotebookShareSheet(QWidget* context, NotebookModel notebook, std::optional<SourceModel> source);
QCoro::Task<void> showFullNotebookShareSheet(QWidget* context, NotebookModel notebook, SourceModel source);
QCoro::Task<void> showTranscriptShareSheet(QWidget* context, NotebookModel notebook, SourceModel source);
QWidget* buildLiveTranscriptShareSheet(const SourceModel& source, QWidget* parent = nullptr);
// Any view as a modal bottom sheet over the share barrier colour.
QCoro::Task<void> showShareSheet(QWidget* context, QWidget* sheet);
// The app-wide navigator, for flows whose own sheet has closed; nullptr when none is mounted.
QWidget* appContext();

} // namespace ShareSheetOpeners
