#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "ui_kit/sheets/t_share_tile.h"
#include "ui_kit/sheets/transcript_sheet.h"

// Which sheet a share tile sits in: the compact full-notebook sheet or the transcript sheet.
// Both show the same row and differ in what they run.
enum class NotebookShareVariant { fullNotebook, transcript };

// The export options a tile's "more" step offers, and what the sheet's tiles run. The options
// step is shown with the tile's item; dismissed, the tile's sheet comes back after
// kReopenDelayMs.
class NotebookShareTile : public TShareTile {
    Q_OBJECT
public:
    static constexpr int kReopenDelayMs = 200;

    NotebookShareVariant variant() const { return m_variant; }
    // Whether the options step offers timestamps.
    bool offersTimestamp() const;
    // The tap: the action with the tile's defaults.
    void tap();
    // The "more" control: closes the tile's sheet, asks the options and runs the action with
    // them, or brings the sheet back when the step was dismissed.
    void more();
    // What the tile runs with the chosen options (the tap passes no timestamps, watermark on).
    virtual void run(QWidget* context, const TranscriptSheetResult& options, bool fromTap) = 0;

protected:
    NotebookShareTile(CommonShareItem item, SourceModel source, NotebookModel notebook, NotebookShareVariant variant,
        std::optional<double> iconBoxSize = std::nullopt);

    SourceModel m_source;
    NotebookModel m_notebook;
    NotebookShareVariant m_variant;
};

// "share_text": the notebook or the source's text to the share sheet.
class NotebookTextShareTile : public NotebookShareTile {
    Q_OBJECT
public:
    NotebookTextShareTile(SourceModel source, NotebookModel notebook, NotebookShareVariant variant);
    void run(QWidget* context, const TranscriptSheetResult& options, bool fromTap) override;
};

// "pdf": the notebook or the transcript as a PDF.
class NotebookPdfShareTile : public NotebookShareTile {
    Q_OBJECT
public:
    NotebookPdfShareTile(SourceModel source, NotebookModel notebook, NotebookShareVariant variant);
    void run(QWidget* context, const TranscriptSheetResult& options, bool fromTap) override;
};

// "print": the notebook or the transcript to the print panel.
class NotebookPrintShareTile : public NotebookShareTile {
    Q_OBJECT
public:
    NotebookPrintShareTile(SourceModel source, NotebookModel notebook, NotebookShareVariant variant);
    void run(QWidget* context, const TranscriptSheetResult& options, bool fromTap) override;
};

// A column of rows with one-unit dividers in a group rounded 16 units.
QWidget* notebookShareTileGroup(const QList<QWidget*>& tiles);
