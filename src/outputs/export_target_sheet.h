#pragma once

#include "data/models/note_model.h"
#include "kit/models/w_option_item.h"
#include "kit/theme/w_color.h"
#include "outputs/export_sheet_mixin.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class CommonShareSheet;

// How one note-export sheet draws its target rows and footer; the rest is shared.
struct ExportTargetSheetStyle {
    // The sheet's object name, also the tag of its buttons' taps.
    QString name;
    double iconSize = 18;
    WColor iconColor {};
    QString downloadSymbol;
    // Between the link and the download button.
    double buttonGap = 16;
    // The height of the two buttons' row; none: as tall as the buttons.
    std::optional<double> buttonRowHeight {};
    // The whole button row is drawn at 40% (else the colour carries the dimming).
    bool dimButtonRow = false;
    // Between the rows and the banner.
    double footerGap = 20;
};

// An export sheet of a media note: the note's web-share card, one tile per target with a link and
// a download button, and the export banner until it is closed for the note.
class ExportTargetSheet : public QWidget {
    Q_OBJECT
public:
    // The target and the sub-action: none for the tile, "link" or "download" for its buttons.
    using OnSelect = std::function<void(const WOptionItem& target, const std::optional<QString>& subAction)>;

    ExportTargetSheet(const ExportTargetSheetStyle& style, NoteModel note, QList<WOptionItem> targets,
        OnSelect onSelect, QWidget* parent = nullptr);

    CommonShareSheet* shareSheet() const { return m_sheet; }
    // None once closed.
    ExportSheetBanner* banner() const { return m_banner; }
    const ExportSheetMixin& mixin() const { return m_mixin; }
    // The link and download buttons of each tile, in target order.
    QList<QWidget*> linkButtons() const { return m_links; }
    QList<QWidget*> downloadButtons() const { return m_downloads; }
    // The note as the card left it (it may have made the note web-sharable).
    const NoteModel& note() const { return m_note; }

    void handleClose();
    void setOnSelect(OnSelect onSelect) { m_onSelect = std::move(onSelect); }

private:
    QWidget* buildButtons(const ExportTargetSheetStyle& style, const QString& id);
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
