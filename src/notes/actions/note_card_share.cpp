/*
 * Shows a note's web link with ways to copy and share it, and a switch for web access. The
 * constructor works out the link first and takes one of two paths: a single disabled tile when
 * there is no usable web link, or a section with a link row and an access row. The card keeps its
 * own copy of the note; each flip of the access bit changes that copy, replaces the switch, tells
 * listeners and then starts the save. Copying and sharing start their work without waiting for it
 * and report an event as well.
 */
#include "notes/actions/note_card_share.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/net/rest/zub_track_apis.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_share_utils.h"
#include "kit/w_i18n.h"
#include "notes/model/note_share_links.h"
#include "notes/store/note_provider.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/sheets/t_share_tile.h"
#include "ui_kit/tiles/w_list_tile.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

using NoteCardShareJson = nlohmann::ordered_json;

// Used only by the card without a link, because `paintEvent` returns early once the section
// exists.
WColor noteCardShareFill()
{
    return theming(myColorTheme().neutral9, myColorTheme().text.withOpacity(0.06));
}

} // namespace

// The link is made from `m_note`, as the parameter has already been moved from. This relies on
// `m_note` being declared before `m_link` in the class.
NoteCardShare::NoteCardShare(NoteModel note, QWidget* parent)
    : QWidget(parent)
    , m_note(std::move(note))
    , m_link(NoteSharing::getShareLink(m_note))
{
    WTextStyle emoji = myTextTheme().titleLarge;
    emoji.fontSize = 20_sp;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Without a web host the link would be a bare path: the card says so and offers nothing to
    // copy, share or open to anyone.
    if (!ConfigProviderExtension::isWebLink(m_link)) {
        WTextStyle message = myTextTheme().mainbodySmall;
        message.color = myColorTheme().hintText;
        m_shareTile = new WListTile({
            .leading = new WText(QStringLiteral("💻"), { .style = emoji }),
            .title = wTr(Msg::detailsNotebookShareWebLink),
            .description = wTr(Msg::sheetShareWebLinksUnavailable),
            .titleStyle = myTextTheme().titleMedium,
            .descriptionStyle = message,
            .contentPadding = QMarginsF(10_w, 10_h, 10_w, 10_h),
            .horizontalGap = 12_w,
            .verticalGap = 2_h,
        });
        // The constructor ends after this tile, so the copy button, access tile, switch holder and
        // section all stay null on this path.
        m_shareTile->setEnabled(false);
        layout->addWidget(m_shareTile);
        return;
    }

    // A note whose sharing was never chosen is shared from the moment its export sheet opens.
    if (!m_note.share_stat)
        toggle();

    WTextStyle small = myTextTheme().buttonSmall;
    m_copy = new TButton({
        .type = TButtonTypes::smallTag,
        .child = new WText(wTr(Msg::sheetShareCopyLink), { .style = small }),
        .onTap =
            [this] {
                spawn(WCoreUtils::copy(m_link), QStringLiteral("NoteCardShare.copy"));
                track(QStringLiteral("nt_web_copy"));
            },
    });
    m_shareTile = new TShareTile({
        .item = { .id = QStringLiteral("share_notebook"),
            .title = wTr(Msg::detailsNotebookShareWebLink),
            .icon = QStringLiteral("💻"),
            .trailing = m_copy },
        .onTap =
            [this] {
                spawn(WShareUtils::instance().shareUri(QUrl(m_link)), QStringLiteral("NoteCardShare.share"));
                track(QStringLiteral("nt_web_share"));
            },
        .radius = 0,
    });

    // The holder gives the switch a fixed place in the row, so that a new switch can be put in
    // without building the tile again.
    m_switchHolder = new QWidget;
    auto* holderLayout = new QHBoxLayout(m_switchHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    WTextStyle access = myTextTheme().mainbodyMedium;
    access.fontSize = 14_sp;
    access.color = myColorTheme().text;
    m_accessTile = new TShareTile({
        .item = { .id = QStringLiteral("anyone_can_access_web_link"),
            .title = wTr(Msg::detailsNotebookAnyoneCanAccess),
            .titleStyle = access,
            .trailing = m_switchHolder },
        .onTap = [this] { toggle(); },
        .radius = 0,
    });
    // A `toggle()` made earlier in the constructor found no holder and placed nothing, so the
    // first switch is made here, from the share state that is current by now.
    placeSwitch();
    m_section = new OptionsSection({ m_shareTile, m_accessTile });
    layout->addWidget(m_section);
}

// Null until a switch has been placed, which includes the whole life of a card without a link.
WSwitch* NoteCardShare::accessSwitch() const
{
    return qobject_cast<WSwitch*>(m_switch.data());
}

void NoteCardShare::placeSwitch()
{
    if (!m_switchHolder)
        return;
    // The old switch may be the one whose `onChanged` is running right now, so it is deleted later
    // from the event loop rather than in the middle of its own call.
    if (m_switch)
        m_switch->deleteLater();
    // The value the switch reports is ignored. `toggle()` works out the new state from `m_note`,
    // so a tap on the row and a tap on the switch take the same path.
    m_switch = new TSwitch({ .value = NoteSharing::webSharable(m_note), .onChanged = [this](bool) { toggle(); } });
    m_switchHolder->layout()->addWidget(m_switch);
}

void NoteCardShare::toggle()
{
    // An unset value counts as 0, and the other bits are kept: turning access on makes 0 into 1
    // and 4 into 5, turning it off makes 5 into 4.
    const qint64 stat = m_note.share_stat.value_or(0);
    m_note.share_stat = NoteSharing::webSharable(m_note) ? (stat & ~qint64(1)) : (stat | 1);
    // The switch and the listeners get the new state before the save starts, so the interface does
    // not wait for the write.
    placeSwitch();
    emit noteChanged(m_note);
    NoteCardShareJson changes = NoteCardShareJson::object();
    changes["share_stat"] = *m_note.share_stat;
    NotePartialUpdateOptions options;
    options.updateTimeStamp = false;
    // Without a provider the new state lives only in this card and in the signal it sent.
    if (NoteProvider* provider = NoteProvider::find())
        spawn(provider->partialUpdate(m_note, std::move(changes), std::move(options)),
            QStringLiteral("NoteCardShare.toggle"));
}

// A missing id is sent as null, so the payload has both keys in either case.
void NoteCardShare::track(const QString& type)
{
    NoteCardShareJson payload = NoteCardShareJson::object();
    payload["note_id"] = m_note.id ? NoteCardShareJson(*m_note.id) : NoteCardShareJson(nullptr);
    payload["notebook_id"] = m_note.nid ? NoteCardShareJson(*m_note.nid) : NoteCardShareJson(nullptr);
    NoteCardShareJson event = { { "type", type.toStdString() }, { "payload", std::move(payload) } };
    spawn(ZubTrackApis::instance().create(std::move(event), true), QStringLiteral("NoteCardShare.track"));
}

void NoteCardShare::paintEvent(QPaintEvent*)
{
    // The section draws its own group.
    if (m_section)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 16_r, 16_r);
    painter.fillPath(path, noteCardShareFill().toQColor());
}
