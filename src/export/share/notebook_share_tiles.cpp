/*
 * Runs the share, PDF and print rows of the full-notebook and transcript sheets. A tap goes
 * straight to the row's run() with default options. The "more" control instead packs the work into
 * a self-contained function, closes the sheet and hands over to a coroutine that asks for options
 * through the app's navigator. Chosen options run that function, while a dismissed step reopens
 * the sheet matching the variant. The variant, fixed at construction, picks both the export called
 * and the sheet reopened.
 */
#include "export/share/notebook_share_tiles.h"

#include "data/catalog/app_message_keys.h"
#include "export/share/share_sheet_openers.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_route.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "notebooks/actions/notebook_utils.h"
#include "sources/wizard/source_utils.h"

#include <QBoxLayout>
#include <QPointer>

namespace {

// Asks the options of a tile whose sheet has closed; runs the tile's action with them, or brings
// the sheet back once the step has gone.
QCoro::Task<void> nbShareTileMore(CommonShareItem item, bool offersTimestamp, NotebookShareVariant variant,
    NotebookModel notebook, SourceModel source, std::function<void(QWidget*, const TranscriptSheetResult&)> run)
{
    // The tile's own sheet is closing by now, so the step hangs on the app's navigator instead of
    // the tile.
    QWidget* context = ShareSheetOpeners::appContext();
    if (!context)
        co_return;
    QCoro::Task<std::optional<TranscriptSheetResult>> asking
        = TranscriptSheet::show(context, std::move(item), false, offersTimestamp);
    const std::optional<TranscriptSheetResult> options = co_await std::move(asking);
    if (options) {
        // Looked up again because the navigator may have changed or gone while the options were
        // open; without one the chosen action is dropped.
        if (QWidget* now = ShareSheetOpeners::appContext())
            run(now, *options);
        co_return;
    }
    co_await WUiClock::instance().delay(NotebookShareTile::kReopenDelayMs);
    QWidget* again = ShareSheetOpeners::appContext();
    if (!again)
        co_return;
    // The new sheet is built from this coroutine's own copies of the notebook and source, since
    // the tile that held them belonged to the closed one. Its tiles can start this round again.
    if (variant == NotebookShareVariant::fullNotebook) {
        QCoro::Task<void> reopening
            = ShareSheetOpeners::showFullNotebookShareSheet(again, std::move(notebook), std::move(source));
        co_await std::move(reopening);
    } else {
        QCoro::Task<void> reopening
            = ShareSheetOpeners::showTranscriptShareSheet(again, std::move(notebook), std::move(source));
        co_await std::move(reopening);
    }
}

} // namespace

// The callbacks capture this while the base is being built, before m_source, m_notebook and
// m_variant exist. They may therefore only fire after construction, as a tap does.
NotebookShareTile::NotebookShareTile(CommonShareItem item, SourceModel source, NotebookModel notebook,
    NotebookShareVariant variant, std::optional<double> iconBoxSize)
    : TShareTile({ .item = item,
        .iconBoxSize = iconBoxSize,
        .onTap = [this] { tap(); },
        .onMore = [this] { more(); },
        .radius = 0 })
    , m_source(std::move(source))
    , m_notebook(std::move(notebook))
    , m_variant(variant)
{ }

bool NotebookShareTile::offersTimestamp() const
{
    // No full-notebook action reads withTimestamp, and printing a transcript passes a fixed false,
    // so the choice would have no effect in those cases. The cast needs the finished object:
    // called from a base constructor it would not yet see the print tile.
    return m_variant == NotebookShareVariant::transcript && !qobject_cast<const NotebookPrintShareTile*>(this);
}

void NotebookShareTile::tap()
{
    // Only the id is filled in; the timestamp and watermark choices are the struct's own defaults,
    // so changing those defaults changes what a plain tap exports.
    TranscriptSheetResult defaults;
    defaults.id = item().id;
    run(this, defaults, true);
}

void NotebookShareTile::more()
{
    const QPointer<NotebookShareTile> self(this);
    const bool timestamps = offersTimestamp();
    // The action outlives the tile: it runs through the app's navigator once the sheet is gone.
    std::function<void(QWidget*, const TranscriptSheetResult&)> action;
    if (m_variant == NotebookShareVariant::fullNotebook) {
        const NotebookModel notebook = m_notebook;
        const QString id = item().id;
        // Repeats the full-notebook branches of the run() overrides, because run() needs a living
        // tile and this may be called after it is destroyed. A change to an export call there has
        // to be made here too. Any id other than "share_text" and "pdf" prints.
        action = [notebook, id](QWidget* context, const TranscriptSheetResult& options) {
            if (id == QLatin1String("share_text"))
                spawn(NotebookUtils::handleExportFullNotebookAsText(context, notebook, true, options.withWatermark),
                    QStringLiteral("NotebookShareTile.text"));
            else if (id == QLatin1String("pdf"))
                spawn(NotebookUtils::handleExportFullNotebookAsPdf(context, notebook, options.withWatermark),
                    QStringLiteral("NotebookShareTile.pdf"));
            else
                spawn(NotebookUtils::handlePrintFullNotebook(context, notebook, options.withWatermark),
                    QStringLiteral("NotebookShareTile.print"));
        };
    } else {
        const NotebookModel notebook = m_notebook;
        const SourceModel source = m_source;
        const QString id = item().id;
        // Holds copies of the models plus a guarded pointer that turns null when the tile is
        // destroyed, so the tile itself is used only if it still exists.
        action = [notebook, source, id, self](QWidget* context, const TranscriptSheetResult& options) {
            if (id == QLatin1String("share_text")) {
                // Its own view when it still stands, else the app's.
                SourceUtils::handleShareSourceContent(
                    self ? self.data() : context, source, notebook, options.withTimestamp, options.withWatermark);
            } else if (id == QLatin1String("pdf")) {
                spawn(NotebookUtils::handleExportNotebookTranscriptAsPdf(
                          context, notebook, source, options.withTimestamp, options.withWatermark),
                    QStringLiteral("NotebookShareTile.transcriptPdf"));
            } else {
                spawn(NotebookUtils::handlePrintNotebookTranscript(
                          context, notebook, source, false, options.withWatermark),
                    QStringLiteral("NotebookShareTile.transcriptPrint"));
            }
        };
    }
    WRoute::close(this);
    // The coroutine takes its arguments by value, so it keeps its own item, models and action
    // across every wait, whatever happens to the tile.
    spawn(nbShareTileMore(item(), timestamps, m_variant, m_notebook, m_source, std::move(action)),
        QStringLiteral("NotebookShareTile.more"));
}

NotebookTextShareTile::NotebookTextShareTile(SourceModel source, NotebookModel notebook, NotebookShareVariant variant)
    : NotebookShareTile({ .id = QStringLiteral("share_text"),
                            .title = wTr(Msg::commonShare),
                            .icon = QStringLiteral("📤"),
                            .showMore = true },
        std::move(source), std::move(notebook), variant)
{ }

void NotebookTextShareTile::run(QWidget* context, const TranscriptSheetResult& options, bool fromTap)
{
    // This is the one place where fromTap matters: a tap passes false for the third argument and
    // the options step would pass true. The withTimestamp option is not consulted for a full
    // notebook, but it is for a transcript below.
    if (m_variant == NotebookShareVariant::fullNotebook) {
        // From the options step the text carries its timestamps.
        spawn(NotebookUtils::handleExportFullNotebookAsText(context, m_notebook, !fromTap, options.withWatermark),
            QStringLiteral("NotebookShareTile.text"));
        return;
    }
    SourceUtils::handleShareSourceContent(context, m_source, m_notebook, options.withTimestamp, options.withWatermark);
}

NotebookPdfShareTile::NotebookPdfShareTile(SourceModel source, NotebookModel notebook, NotebookShareVariant variant)
    : NotebookShareTile({ .id = QStringLiteral("pdf"),
                            .title = wTr(Msg::detailsNotebookExportAsPdf),
                            .icon = QStringLiteral("images/third_pdf.webp"),
                            .showMore = true },
        std::move(source), std::move(notebook), variant, 40_w)
{ }

void NotebookPdfShareTile::run(QWidget* context, const TranscriptSheetResult& options, bool)
{
    if (m_variant == NotebookShareVariant::fullNotebook)
        spawn(NotebookUtils::handleExportFullNotebookAsPdf(context, m_notebook, options.withWatermark),
            QStringLiteral("NotebookShareTile.pdf"));
    else
        spawn(NotebookUtils::handleExportNotebookTranscriptAsPdf(
                  context, m_notebook, m_source, options.withTimestamp, options.withWatermark),
            QStringLiteral("NotebookShareTile.transcriptPdf"));
}

NotebookPrintShareTile::NotebookPrintShareTile(SourceModel source, NotebookModel notebook, NotebookShareVariant variant)
    : NotebookShareTile({ .id = QStringLiteral("print"),
                            .title = wTr(Msg::detailsNotebookPrint),
                            .icon = QStringLiteral("🖨"),
                            .showMore = true },
        std::move(source), std::move(notebook), variant)
{ }

void NotebookPrintShareTile::run(QWidget* context, const TranscriptSheetResult& options, bool)
{
    // The transcript call takes a fixed false where the PDF tile passes withTimestamp, which is
    // why offersTimestamp() leaves print tiles out.
    if (m_variant == NotebookShareVariant::fullNotebook)
        spawn(NotebookUtils::handlePrintFullNotebook(context, m_notebook, options.withWatermark),
            QStringLiteral("NotebookShareTile.print"));
    else
        spawn(NotebookUtils::handlePrintNotebookTranscript(context, m_notebook, m_source, false, options.withWatermark),
            QStringLiteral("NotebookShareTile.transcriptPrint"));
}

QWidget* notebookShareTileGroup(const QList<QWidget*>& tiles)
{
    return new OptionsSection(tiles);
}
