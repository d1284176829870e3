/*
 * Provides the transcript share sheet with its copy row, and the sheet that switches a live
 * transcript's public link on and off. The copy row acts at once on a tap, or closes the sheet,
 * asks for options and then copies or reopens it. The live sheet draws its switch and description
 * from its own copy of the source. Toggling withdraws the published text first when needed, then
 * updates that copy, redraws and sends the new payload to the store.
 */
#include "export/share/transcript_share_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/source_model_extension.h"
#include "export/share/share_sheet_openers.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/net/w_cancel_token.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_route.h"
#include "kit/ui/w_share_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"
#include "sources/model/source_display_values.h"
#include "sources/store/source_provider.h"
#include "sources/wizard/source_utils.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

using TssJson = nlohmann::ordered_json;

const WLogger& liveShareLogger()
{
    static const WLogger logger(QStringLiteral("LiveTranscriptShareSheet"));
    return logger;
}

// The copy row's counterpart to the options flow of the other share tiles. It takes everything by
// value because the tile's sheet is closed before the options appear, and it always offers
// timestamps.
QCoro::Task<void> copyTileMore(CommonShareItem item, NotebookModel notebook, SourceModel source)
{
    QWidget* context = ShareSheetOpeners::appContext();
    if (!context)
        co_return;
    QCoro::Task<std::optional<TranscriptSheetResult>> asking
        = TranscriptSheet::show(context, std::move(item), false, true);
    const std::optional<TranscriptSheetResult> options = co_await std::move(asking);
    if (options) {
        SourceUtils::handleCopySourceContent(
            ShareSheetOpeners::appContext(), source, options->withTimestamp, options->withWatermark);
        co_return;
    }
    // An empty result means the options were dismissed. After the same 200 ms pause as the other
    // tiles use, a fresh transcript sheet is opened.
    co_await WUiClock::instance().delay(NotebookShareTile::kReopenDelayMs);
    if (QWidget* again = ShareSheetOpeners::appContext()) {
        QCoro::Task<void> reopening
            = ShareSheetOpeners::showTranscriptShareSheet(again, std::move(notebook), std::move(source));
        co_await std::move(reopening);
    }
}

} // namespace

NotebookTextCopyTile::NotebookTextCopyTile(SourceModel source, NotebookModel notebook, int)
    : TShareTile({ .item = { .id = QStringLiteral("share_text"),
                       .title = wTr(Msg::commonCopy),
                       .icon = QStringLiteral("📑"),
                       .showMore = true },
        .onTap = [this] { tap(); },
        .onMore = [this] { more(); },
        .radius = 0 })
    , m_source(std::move(source))
    , m_notebook(std::move(notebook))
{ }

void NotebookTextCopyTile::tap()
{
    // The flags are timestamps off and watermark on, in the order the options step passes them.
    SourceUtils::handleCopySourceContent(this, m_source, false, true);
}

void NotebookTextCopyTile::more()
{
    WRoute::close(this);
    spawn(copyTileMore(item(), m_notebook, m_source), QStringLiteral("NotebookTextCopyTile.more"));
}

TranscriptShareSheet::TranscriptShareSheet(NotebookModel notebook, SourceModel source, QWidget* parent)
    : QWidget(parent)
    , m_title(wTr(NoteSourceModelExtension::isAudio(source) || NoteSourceModelExtension::isYoutube(source)
              ? Msg::detailsSourceTranscript
              : Msg::detailsNotebookOriginalFiles))
{
    // The order here is the order of the rows. Each tile receives its own copy of the source and
    // notebook, so none depends on the sheet's arguments later.
    m_tiles = { new NotebookTextShareTile(source, notebook, NotebookShareVariant::transcript),
        new NotebookTextCopyTile(source, notebook),
        new NotebookPdfShareTile(source, notebook, NotebookShareVariant::transcript),
        new NotebookPrintShareTile(source, notebook, NotebookShareVariant::transcript) };
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // The scaled size may be fractional and is rounded, not cut: 17.6 gives 18, where a bare int
    // conversion would give 17.
    column->setContentsMargins(0, 0, 0, int(std::lround(16_h)));
    // Rows are picked by index, so a tile added to m_tiles stays off the sheet until it is listed
    // here as well.
    column->addWidget(new OptionsSection({ m_tiles.at(0), m_tiles.at(1), m_tiles.at(2), m_tiles.at(3) }));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CommonClosableSheet(m_title, body));
}

LiveTranscriptShareSheet::LiveTranscriptShareSheet(SourceModel source, QWidget* parent)
    : QWidget(parent)
    , m_source(std::move(source))
{
    // The callbacks below hold this guarded pointer instead of this, so one that fires after the
    // sheet is destroyed does nothing.
    const QPointer<LiveTranscriptShareSheet> self(this);
    WTextStyle tag = myTextTheme().buttonSmall;
    m_copy = new TButton({
        .type = TButtonTypes::smallTag,
        .child = new WText(wTr(Msg::sheetShareCopyLink), { .style = tag }),
        .onTap =
            [self] {
                if (self)
                    spawn(WCoreUtils::copy(self->link()), QStringLiteral("LiveTranscriptShareSheet.copy"));
            },
    });
    auto* titleRow = new QWidget;
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(int(std::lround(8_w)));
    WTextStyle titleStyle = myTextTheme().titleMedium;
    titleStyle.color = myColorTheme().text;
    titleLayout->addWidget(new WText(wTr(Msg::sheetShareNotebookAnyoneCanAccessLink),
        { .style = titleStyle, .maxLines = 1, .overflow = WTextOverflow::ellipsis }));
    titleLayout->addWidget(m_copy);
    titleLayout->addStretch(1);
    // A fixed place for the switch inside the tile: redraw() swaps the switch in it without
    // rebuilding the tile.
    m_switchHolder = new QWidget;
    auto* holderLayout = new QHBoxLayout(m_switchHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_tile = new TShareTile({
        .item = { .id = QStringLiteral("share"),
            .title = wTr(Msg::sheetShareNotebookAnyoneCanAccessLink),
            .icon = QStringLiteral("💻"),
            .trailing = m_switchHolder },
        .onTap =
            [self] {
                // The state is checked at the time of the tap, so the row follows the switch and
                // does nothing while sharing is off.
                if (self && self->shared())
                    spawn(WShareUtils::instance().shareUrl(self->link()),
                        QStringLiteral("LiveTranscriptShareSheet.share"));
            },
        .titleView = titleRow,
    });
    WTextStyle desc = myTextTheme().mainbodySmall;
    desc.color = myColorTheme().text.withOpacity(0.4);
    m_description = new WText(QString(), { .style = desc });
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, int(std::lround(24_h)));
    column->setSpacing(int(std::lround(12_h)));
    column->addWidget(m_tile);
    column->addWidget(m_description);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CommonClosableSheet(wTr(Msg::sheetLiveTranscriptShareTitle), body));
    // Has to come after m_switchHolder and m_description are created, as it fills both.
    redraw();
    // A live transcript whose sharing was never chosen is shared from the first opening.
    if (!m_source.payload || !m_source.payload->sharable)
        spawn(handleToggle(false), QStringLiteral("LiveTranscriptShareSheet.open"));
}

bool LiveTranscriptShareSheet::shared() const
{
    return SourceTraits::isLiveTranscriptSharable(m_source);
}

QString LiveTranscriptShareSheet::link() const
{
    return SourceTraits::getRealtimeTranscriptShareLink(m_source);
}

WSwitch* LiveTranscriptShareSheet::sharingSwitch() const
{
    // Gives nullptr once the switch has been destroyed, because m_switch is a guarded pointer.
    return qobject_cast<WSwitch*>(m_switch.data());
}

QString LiveTranscriptShareSheet::description() const
{
    return m_description->text();
}

void LiveTranscriptShareSheet::redraw()
{
    // Deletion is deferred because this can run inside the old switch's own onChanged: turning
    // sharing on reaches redraw() without waiting for anything, and deleting at once would destroy
    // the switch while its callback is still running.
    if (m_switch)
        m_switch->deleteLater();
    const QPointer<LiveTranscriptShareSheet> self(this);
    // The callback ignores the switch's new value. handleToggle() inverts the state stored in the
    // source, so m_source decides, not the control.
    auto* toggle
        = new TSwitch({ .value = shared(), .onChanged = [self](bool) {
                           if (self)
                               spawn(self->handleToggle(true), QStringLiteral("LiveTranscriptShareSheet.toggle"));
                       } });
    m_switchHolder->layout()->addWidget(toggle);
    m_switch = toggle;
    m_description->setText(wTr(shared() ? Msg::sheetLiveTranscriptShareDesc : Msg::sheetLiveTranscriptShareDesc2));
}

// Flips the sharing state. With updatePublic true and sharing on, the published transcript is
// cleared before the flag turns false. With sharing off, nothing is uploaded and only the flag
// changes to true. The first opening passes false, so it never touches the published text.
QCoro::Task<void> LiveTranscriptShareSheet::handleToggle(bool updatePublic)
{
    // One switch at a time: a second tap while the first runs would undo it unseen.
    if (m_toggling)
        co_return;
    // Set before the first wait, so a tap arriving during the upload meets the guard above.
    m_toggling = true;
    const QPointer<LiveTranscriptShareSheet> self(this);
    // Works on a copy, so an exception during the upload leaves m_source with its old state.
    SourceModel source = m_source;
    try {
        const bool wasShared = SourceTraits::isLiveTranscriptSharable(source);
        if (wasShared && updatePublic) {
            const SourceModel target = source;
            // Cancelling the overlay stops the upload too.
            const WCancelTokenPtr token = WCancelToken::create();
            QCoro::Task<void> clearing = WLoadingUtils::showAsyncLoadingWithDelay(
                [target, token](WAsyncLoadingContextPtr) -> QCoro::Task<void> {
                    LiveTranscriptPublish off;
                    off.cancelToken = token;
                    off.isFinal = true;
                    off.checkSharable = false;
                    off.title = wTr(Msg::commonUntitled);
                    // The nested braces make the object {"sharable": false}; with a single pair
                    // the JSON library would build a two-element array.
                    off.extraData = std::make_shared<TssJson>(TssJson { { "sharable", false } });
                    QCoro::Task<void> upload
                        = SourceUtils::handleUpdateLiveTranscript(target, QList<AudioTranscript> {}, std::move(off));
                    co_await std::move(upload);
                },
                [token] { token->cancel(); });
            // Awaited before the flag changes, so the sheet does not show sharing as off while the
            // upload is still running.
            co_await std::move(clearing);
        }
        // The sheet may have been closed during the wait. Its members, m_toggling among them, are
        // then gone and must not be touched.
        if (!self)
            co_return;
        if (source.payload)
            source.payload->sharable = !wasShared;
        // Must precede redraw(), which reads the state back through shared().
        m_source = source;
        redraw();
        if (SourceProvider* store = SourceProvider::find()) {
            TssJson changes = TssJson::object();
            // Only the payload goes into the change set, so the source's other fields are not part
            // of this update.
            changes["payload"] = NoteSourceModelExtension::toRequest(source)["payload"];
            spawn(store->partialUpdate(source, std::move(changes)), QStringLiteral("LiveTranscriptShareSheet.save"));
        }
    } catch (...) {
        liveShareLogger().error(QStringLiteral("handleToggle error: ") + describeError(std::current_exception()));
    }
    // Reached after a caught error too, otherwise one failure would leave the switch dead for as
    // long as the sheet is open.
    if (self)
        m_toggling = false;
}
