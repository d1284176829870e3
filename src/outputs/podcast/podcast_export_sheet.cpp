#include "outputs/podcast/podcast_export_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_i18n.h"
#include "notes/actions/note_card_share.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/sheets/common_share_sheet.h"
#include "ui_kit/widgets/w_tap_handler.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {

QWidget* podcastExportIconButton(const QString& symbol, const QString& name, std::function<void()> onTap)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* button = new WIcon(symbol, screen.w(18), myColorTheme().text.withOpacity(0.4));
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    WTapTracker::attachButton(button, std::move(onTap), QStringLiteral("PodcastExportSheet.") + name);
    return button;
}

} // namespace

PodcastExportSheet::PodcastExportSheet(NoteModel note, QList<WOptionItem> targets, OnSelect onSelect, QWidget* parent)
    : QWidget(parent)
    , m_note(std::move(note))
    , m_targets(std::move(targets))
    , m_onSelect(std::move(onSelect))
    , m_mixin(m_note)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    QPointer<PodcastExportSheet> self(this);
    QList<CommonShareItem> items;
    for (const WOptionItem& target : m_targets) {
        auto* trailing = new QWidget;
        auto* row = new QHBoxLayout(trailing);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(int(std::lround(screen.w(16))));
        const QString id = target.id;
        QWidget* link = podcastExportIconButton(QStringLiteral("link"), QStringLiteral("link_") + id, [self, id] {
            if (self)
                self->select(id, QStringLiteral("link"));
        });
        QWidget* download = podcastExportIconButton(
            QStringLiteral("arrow.down.to.line"), QStringLiteral("download_") + id, [self, id] {
                if (self)
                    self->select(id, QStringLiteral("download"));
            });
        row->addWidget(link);
        row->addWidget(download);
        m_links.append(link);
        m_downloads.append(download);
        items.append({ .id = target.id, .title = target.name, .icon = target.icon.value_or(QString()), .trailing = trailing });
    }

    m_footer = new QWidget;
    auto* footerLayout = new QVBoxLayout(m_footer);
    footerLayout->setContentsMargins(0, int(std::lround(screen.h(20))), 0, 0);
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
    params.footer = m_footer;
    m_sheet = new CommonShareSheet(std::move(params));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sheet);
}

void PodcastExportSheet::select(const QString& id, const std::optional<QString>& subAction)
{
    for (const WOptionItem& target : m_targets) {
        if (target.id == id) {
            if (m_onSelect)
                m_onSelect(target, subAction);
            return;
        }
    }
}

void PodcastExportSheet::handleClose()
{
    m_mixin.handleClose();
    if (m_banner) {
        m_banner->dismiss();
        m_banner = nullptr;
    }
}
