/*
 * Builds the body of a note-export sheet: one tile per target with its own link and download
 * buttons, a web-share card above them for notes that are not local, and a banner below. A tap on
 * a tile or on one of its buttons ends in select(), which finds the target by id and hands it to
 * the callback with or without a sub-action. The note is shared state: the card may replace it
 * while the sheet is open. Callbacks given to child widgets hold a guarded pointer to the sheet
 * and do nothing once it is gone.
 */
#include "outputs/export_target_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/w_i18n.h"
#include "notes/actions/note_card_share.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/sheets/common_share_sheet.h"
#include "ui_kit/widgets/w_tap_handler.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Layout sizes are whole pixels while scaled values are fractional; halves round away from zero,
// so 10.5 becomes 11.
int exportTargetPx(double value)
{
    return int(std::lround(value));
}

} // namespace

// The mixin is built from m_note because the note parameter has been moved from by then, so m_note
// has to stay declared before m_mixin.
ExportTargetSheet::ExportTargetSheet(
    const ExportTargetSheetStyle& style, NoteModel note, QList<WOptionItem> targets, OnSelect onSelect, QWidget* parent)
    : QWidget(parent)
    , m_note(std::move(note))
    , m_targets(std::move(targets))
    , m_onSelect(std::move(onSelect))
    , m_mixin(m_note)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    setObjectName(style.name);
    QPointer<ExportTargetSheet> self(this);
    QList<CommonShareItem> items;
    // Reads m_targets, as the targets parameter is already moved from; walking it in order also
    // fills the link and download lists in target order.
    for (const WOptionItem& target : m_targets)
        items.append({ .id = target.id,
            .title = target.name,
            .icon = target.icon.value_or(QString()),
            .trailing = buildButtons(style, target.id) });

    // The footer is made even when the banner stays away, so its top margin is kept below the rows
    // in both cases.
    auto* footer = new QWidget;
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, exportTargetPx(screen.h(style.footerGap)), 0, 0);
    footerLayout->setSpacing(0);
    if (m_mixin.visible()) {
        m_banner = new ExportSheetBanner(
            wTr(Msg::sheetPodcastExportExportAudioOverview), wTr(Msg::sheetPodcastExportDescription), [self] {
                if (self)
                    self->handleClose();
            });
        footerLayout->addWidget(m_banner);
    }

    CommonShareSheet::Params params;
    params.items = items;
    // The missing sub-action is how the callback tells a tap on the tile from a tap on one of its
    // buttons.
    params.onAction = [self](const CommonShareItem& item) {
        if (self)
            self->select(item.id, std::nullopt);
    };
    // Only a note whose is_local is true goes without the card; the header is then left unset.
    if (m_note.is_local != true) {
        params.header = [self](QWidget*) -> QWidget* {
            if (!self)
                return nullptr;
            auto* card = new NoteCardShare(self->m_note);
            // The card works on a note of its own, so it is read back right after construction and
            // again on each noteChanged; otherwise note() would hand out the older one.
            self->m_note = card->note();
            QObject::connect(card, &NoteCardShare::noteChanged, self, [self](const NoteModel& changed) {
                if (self)
                    self->m_note = changed;
            });
            return card;
        };
    }
    params.footer = footer;
    m_sheet = new CommonShareSheet(std::move(params));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sheet);
}

QWidget* ExportTargetSheet::buildButtons(const ExportTargetSheetStyle& style, const QString& id)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    QPointer<ExportTargetSheet> self(this);
    // This helper captures by reference because it is used only within this call; the tap handler
    // lives on with the icon and therefore copies the id and sub-action.
    auto button = [&](const QString& symbol, const QString& name, const QString& subAction) {
        auto* icon = new WIcon(symbol, screen.w(style.iconSize), style.iconColor);
        icon->setObjectName(name);
        icon->setCursor(Qt::PointingHandCursor);
        // A tap here stays here: the tile under it never sees it.
        WTapTracker::attachButton(
            icon,
            [self, id, subAction] {
                if (self)
                    self->select(id, subAction);
            },
            style.name + QLatin1Char('.') + name);
        return icon;
    };
    auto* row = new QWidget;
    if (style.buttonRowHeight)
        row->setFixedHeight(exportTargetPx(screen.h(*style.buttonRowHeight)));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(exportTargetPx(screen.w(style.buttonGap)));
    QWidget* link = button(QStringLiteral("link"), QStringLiteral("link_") + id, QStringLiteral("link"));
    QWidget* download = button(style.downloadSymbol, QStringLiteral("download_") + id, QStringLiteral("download"));
    layout->addWidget(link);
    layout->addWidget(download);
    if (style.dimButtonRow) {
        // Set on the row, the effect fades both buttons as one, and the row takes ownership of it.
        auto* dim = new QGraphicsOpacityEffect(row);
        dim->setOpacity(0.4);
        row->setGraphicsEffect(dim);
    }
    m_links.append(link);
    m_downloads.append(download);
    return row;
}

// An id that matches no target is ignored, and among equal ids the first target wins.
void ExportTargetSheet::select(const QString& id, const std::optional<QString>& subAction)
{
    for (const WOptionItem& target : m_targets) {
        if (target.id == id) {
            if (m_onSelect)
                m_onSelect(target, subAction);
            return;
        }
    }
}

void ExportTargetSheet::handleClose()
{
    m_mixin.handleClose();
    if (m_banner) {
        m_banner->dismiss();
        // Cleared at once although the banner is still fading: banner() then reports none, a
        // second close does not dismiss it again, and no pointer is left to a widget that deletes
        // itself.
        m_banner = nullptr;
    }
}
