#pragma once

#include "data/models/note_model.h"
#include "kit/models/w_option_item.h"
#include "outputs/export_sheet_mixin.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class CommonShareSheet;

// The export sheet of a short-video note: the note's web-share card, then one choice per export
// target with a link and a download button, and the export banner until it is closed.
class BrainrotExportSheet : public QWidget {
    Q_OBJECT
public:
    // The target and the sub-action: none for the choice, "link" or "download" for its buttons.
    using OnSelect = std::function<void(const WOptionItem& target, const std::optional<QString>& subAction)>;

    BrainrotExportSheet(NoteModel note, QList<WOptionItem> targets, OnSelect onSelect, QWidget* parent = nullptr);

    CommonShareSheet* shareSheet() const { return m_sheet; }
    // None once closed.
    ExportSheetBanner* banner() const { return m_banner; }
    const ExportSheetMixin& mixin() const { return m_mixin; }
    QList<QWidget*> linkButtons() const { return m_links; }
    QList<QWidget*> downloadButtons() const { return m_downloads; }
    // The note as the card left it.
    const NoteModel& note() const { return m_note; }

    void handleClose();
    void setOnSelect(OnSelect onSelect) { m_onSelect = std::move(onSelect); }

private:
    void select(const QString& id, const std::optional<QString>& subAction);

    NoteModel m_note;
    QList<WOptionItem> m_targets;
    OnSelect m_onSelect;
    ExportSheetMixin m_mixin;
    CommonShareSheet* m_sheet = nullptr;
    ExportSheetBanner* m_banner = nullptr;
    QList<QWidget*> m_links;
    QList<QWidget*> m_downloads;
};
