/*
 * Builds a dialog that plays a note's short video, with a close button laid over the picture and a
 * download and share row beneath it. The constructor does all the work: it picks the video's
 * source, creates the player and wires the buttons. The dialog keeps its own copies of the video
 * and the note, and the button handlers reach them through a guarded pointer when tapped.
 */
#include "outputs/brainrot/brainrot_preview_dialog.h"

#include "data/extensions/brainrot_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "notes/media/note_utils.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/media/w_video_player.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

int brainrotPreviewPx(double value)
{
    return int(std::lround(value));
}

} // namespace

QString BrainrotPreviewDialog::sourceOf(const BrainrotModel& brainrot)
{
    // Three sources are tried in order: the local file, the signed address and the stored address.
    // Each try block turns a failure into the next choice, so a failed path lookup still leads to
    // signing. With no stored address either, the result is an empty string.
    try {
        const QString local = BrainrotModelExtension::localFilePath(brainrot);
        // A path alone is not enough: a missing file or a directory fails this test and the signed
        // address is used instead.
        if (QFileInfo(local).isFile())
            return local;
    } catch (...) {
        // A job id that names no file of the folder has no local copy.
    }
    try {
        return BrainrotModelExtension::signedUrl(brainrot);
    } catch (...) {
        // No credential to sign with: the address as stored.
        return brainrot.url.value_or(QString());
    }
}

BrainrotPreviewDialog::BrainrotPreviewDialog(BrainrotModel brainrot, NoteModel note, QWidget* parent)
    : QWidget(parent)
    , m_brainrot(std::move(brainrot))
    , m_note(std::move(note))
{
    const WScreenUtil& screen = WScreenUtil::instance();
    setObjectName(QStringLiteral("BrainrotPreviewDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // One spacing serves the single gap between the video and the button row, 24 in the tablet
    // layout and 12 otherwise.
    column->setSpacing(brainrotPreviewPx(screen.tabletLayout() ? 24 : 12));

    // The video with the close button over its top-left corner.
    m_player = new WVideoPlayer({ .width = 360_r,
        .height = 640_r,
        .url = sourceOf(m_brainrot),
        .aspectRatio = 0.5625,
        .looping = true,
        .loadingIndicatorSize = 24,
        .autoPlay = true });
    // A handler that runs after the dialog is destroyed finds null here and does nothing.
    QPointer<BrainrotPreviewDialog> self(this);
    auto* closeIcon = new WIcon(QStringLiteral("xmark"), 20_r, myColorTheme().icon);
    m_close = new WContainer({ .child = closeIcon,
        .onTap =
            [self] {
                if (self)
                    WNavigatorUtils::safePop(self);
            },
        .size = 34_r,
        .radius = 999,
        .color = theming(WColors::white, WColor(0xFF1C1C1E)).withOpacity(0.4),
        .center = true });
    m_close->setObjectName(QStringLiteral("closeButton"));
    // As a child of the player and outside the column layout, the button keeps its place relative
    // to the video's corner and takes no room of its own. It therefore has to be positioned by
    // hand, and raised above the player's other children.
    m_close->setParent(m_player);
    m_close->move(brainrotPreviewPx(12_r), brainrotPreviewPx(12_r));
    m_close->raise();
    column->addWidget(m_player, 0, Qt::AlignHCenter);

    // Download, then share filling the rest.
    auto* actions = new QWidget;
    actions->setFixedHeight(brainrotPreviewPx(48_r));
    actions->setMaximumWidth(brainrotPreviewPx(400_r));
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(brainrotPreviewPx(12_r), 0, brainrotPreviewPx(12_r), 0);
    row->setSpacing(brainrotPreviewPx(8_r));
    m_download = new WContainer({ .child = new WIcon(QStringLiteral("square.and.arrow.down"), 22_r, myColorTheme().icon),
        .onTap =
            [self] {
                if (self)
                    spawn(NoteUtils::handleBrainrotDownload(self->m_brainrot, self->m_note),
                        QStringLiteral("BrainrotPreviewDialog.download"));
            },
        .size = 48_r,
        .radius = 999,
        .color = theming(WColor(0xFFE8E8E8), WColor(0xFF1C1C1E)),
        .center = true });
    m_download->setObjectName(QStringLiteral("downloadButton"));
    row->addWidget(m_download);
    m_share = new TCTAButton({ .type = TCTAButtonTypes::gradient,
        .child = new WText(wTr(Msg::commonShare), { .textAlign = WTextAlign::center }),
        .onTap =
            [self] {
                if (self)
                    spawn(NoteUtils::handleBrainrotShare(self->m_brainrot, self->m_note),
                        QStringLiteral("BrainrotPreviewDialog.share"));
            },
        .height = 48_r });
    m_share->setObjectName(QStringLiteral("shareButton"));
    // The stretch factor gives the share button the width left over by the fixed-size download
    // button.
    row->addWidget(m_share, 1);
    column->addWidget(actions, 0, Qt::AlignHCenter);
    // At a scale of 1 this is min(400, 360 + 24) = 384: the video's width plus the row's two side
    // margins of 12, so the buttons line up with the video's edges.
    actions->setFixedWidth(brainrotPreviewPx(std::min(400_r, 360_r + 24_r)));
}
