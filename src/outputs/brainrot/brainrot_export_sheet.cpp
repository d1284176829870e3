#include "outputs/brainrot/brainrot_export_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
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

QWidget* brainrotExportIconButton(const QString& symbol, const QString& name, std::function<void()> onTap)
{
    auto* button = new WIcon(symbol, WScreenUtil::instance().w(20), myColorTheme().icon);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    // A tap here stays here: the choice under it never sees it.
    WTapTracker::attachButton(button, std::move(onTap), QStringLiteral("BrainrotExportSheet.") + name);
    return button;
}

} // namespace

BrainrotExportSheet::BrainrotExportSheet(NoteModel note, QList<WOptionItem> targets, OnSelect onSelect, QWidget* parent)
    : QWidget(parent)
    , m_note(std::move(note))
    , m_targets(std::move(targets))
    , m_onSelect(std::move(onSelect))
    , m_mixin(m_note)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    setObjectName(QStringLiteral("BrainrotExportSheet"));
    QPointer<BrainrotExportSheet> self(this);
    QList<CommonShareItem> items;
    for (const WOptionItem& target : m_targets) {
        auto* trailing = new QWidget;
        trailing->setFixedHeight(int(std::lround(screen.h(36))));
        auto* row = new QHBoxLayout(trailing);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(int(std::lround(screen.w(14))));
        const QString id = target.id;
        QWidget* link = brainrotExportIconButton(QStringLiteral("link"), QStringLiteral("link_") + id, [self, id] {
            if (self)
                self->select(id, QStringLiteral("link"));
        });
        QWidget* download = brainrotExportIconButton(
            QStringLiteral("square.and.arrow.down"), QStringLiteral("download_") + id, [self, id] {
                if (self)
                    self->select(id, QStringLiteral("download"));
            });
        row->addWidget(link);
        row->addWidget(download);
        auto* dim = new QGraphicsOpacityEffect(trailing);
        dim->setOpacity(0.4);
        trailing->setGraphicsEffect(dim);
        m_links.append(link);
        m_downloads.append(download);
        items.append({ .id = target.id, .title = target.name, .icon = target.icon.value_or(QString()), .trailing = trailing });
    }

    auto* footer = new QWidget;
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(0);
    footerLayout->addSpacing(int(std::lround(screen.h(12))));
    if (m_mixin.visible()) {
        m_banner = new ExportSheetBanner(wTr(Msg::sheetPodcastExportExportAudioOverview),
            wTr(Msg::sheetPodcastExportDescription), [self] {
                if (self)
                    self->handleClose();
            });
        footerLayout->addWidget(m_banner);
    }

    CommonShareSheet::Params params;
    params.items = items;
    params.onAction = [self](const CommonShareItem& item) {
        if (self)
            self->select(item.id, std::nullopt);
    };
    if (m_note.is_local != true) {
        params.header = [self](QWidget*) -> QWidget* {
            if (!self)
                return nullptr;
            auto* card = new NoteCardShare(self->m_note);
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

void BrainrotExportSheet::select(const QString& id, const std::optional<QString>& subAction)
{
    for (const WOptionItem& target : m_targets) {
        if (target.id == id) {
            if (m_onSelect)
                m_onSelect(target, subAction);
            return;
        }
    }
}

void BrainrotExportSheet::handleClose()
{
    m_mixin.handleClose();
    if (m_banner) {
        m_banner->dismiss();
        m_banner = nullptr;
    }
}
