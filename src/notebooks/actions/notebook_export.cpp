/*
 * Exports a notebook, or just its transcript, as shared text, a shared PDF or a print. Each
 * handler first builds the whole text from the notebook, the notes in NoteProvider and the source
 * picked by exportSource, then hands it to sharing or to a rendering coroutine. Sharing is spawned
 * and not awaited, while the full print is awaited because its usage is recorded only on success.
 * The loading indicator is shared state: whoever shows it relies on the rendering coroutine to
 * close it, on failure too.
 */
#include "notebooks/actions/notebook_utils.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/extensions/note_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_share_utils.h"
#include "kit/w_day_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_string_utils.h"
#include "notebooks/store/notebook_display_title.h"
#include "notes/model/note_text_conversions.h"
#include "notes/store/note_provider.h"
#include "platform/w_platform_services.h"
#include "shell/services/export_services.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/model/source_display_values.h"
#include "sources/model/source_export_texts.h"
#include "sources/store/source_provider.h"

#include <QStringList>

#include <algorithm>
#include <memory>

namespace {

namespace NSE = NoteSourceModelExtension;

// Keeps the paper apart between the parts of a notebook's PDF.
const QString kNbExportSeparator = QStringLiteral("<hr style=\"color: #ffffff; height: 24px;\" />\n\n");

std::optional<QString> nbExportDate(const NotebookModel& notebook)
{
    if (!notebook.created_time)
        return std::nullopt;
    return notebook.created_time->toIso8601String();
}

// Renders and hands the document to the share sheet; the indicator shown for it (if any) closes
// at the end, and a failure shows why.
QCoro::Task<void> nbExportConvertAndShare(
    QString markdown, std::optional<QString> date, QString title, bool withWatermark, bool ownsIndicator)
{
    // Held by this coroutine so that the services stay alive across the await.
    const std::shared_ptr<ExportServices> exporter = Services::shared<ExportServices>();
    try {
        co_await exporter->convertAndShare(std::move(markdown), std::move(date), title, title + QStringLiteral(".pdf"),
            withWatermark);
    } catch (...) {
        // True only for the transcript export, where nbExportTranscriptText showed the indicator.
        // The full PDF export shows none and passes false, so an indicator belonging to something
        // else is not closed here.
        if (ownsIndicator)
            WLoadingUtils::dismiss();
        WLoadingUtils::showError(WException::from(std::current_exception()).message);
        co_return;
    }
    if (ownsIndicator)
        WLoadingUtils::dismiss();
}

// Renders for paper and opens the print panel; false when rendering failed (the indicator is
// closed either way).
QCoro::Task<bool> nbExportPrint(QString markdown, std::optional<QString> date, QString title, bool withWatermark)
{
    const std::shared_ptr<ExportServices> exporter = Services::shared<ExportServices>();
    QByteArray document;
    try {
        // The title is not moved, unlike the other texts, because the print panel needs it again
        // below.
        document = co_await exporter->convert(std::move(markdown), std::move(date), title, withWatermark, true);
    } catch (...) {
        WLoadingUtils::dismiss();
        WLoadingUtils::showError(WException::from(std::current_exception()).message);
        co_return false;
    }
    WLoadingUtils::dismiss();
    const std::shared_ptr<WPrintPanel> panel = WPlatformServices::printPanel();
    co_await panel->print(std::move(document), title);
    // True means that rendering worked and the panel was run; what the user did in the panel is
    // not looked at.
    co_return true;
}

// The transcript of the export source (else the caller's) as PDF text, with the indicator shown
// for the rendering that follows.
QString nbExportTranscriptText(const NotebookModel& notebook, std::optional<SourceModel> source, bool withTimestamp)
{
    WCoreUtils::hideKeyboard();
    const std::optional<SourceModel> exported = NotebookUtils::exportSource(notebook);
    // The source found for the notebook wins, and the caller's is only a fallback. With neither,
    // the text is empty and the export still goes ahead.
    const std::optional<SourceModel> chosen = exported ? exported : source;
    const QString text = chosen ? NotebookUtils::transcriptPdfText(*chosen, withTimestamp) : QString();
    // The caller must follow with a coroutine that closes this indicator: nbExportConvertAndShare
    // with ownsIndicator set, or nbExportPrint, which closes it on both paths.
    WLoadingUtils::showLoading(true);
    return text;
}

} // namespace

QList<NoteModel> NotebookUtils::notebookNotes()
{
    const NoteProvider* notes = NoteProvider::find();
    return notes ? notes->list() : QList<NoteModel>();
}

std::optional<SourceModel> NotebookUtils::exportSource(const NotebookModel& notebook)
{
    const SourceProvider* sources = SourceProvider::find();
    if (!sources)
        return std::nullopt;
    // The first source of the current list is preferred; the notebook is used only for the lookup
    // when that list is empty.
    const QList<SourceModel> current = sources->currentList();
    if (!current.isEmpty())
        return current.first();
    return sources->getSourceByNotebook(notebook);
}

QString NotebookUtils::fullNotebookText(const NotebookModel& notebook, QList<NoteModel> notes,
    const std::optional<SourceModel>& source, bool withTimestamp, bool withWatermark)
{
    QStringList sections;
    const QString date = notebook.created_time ? WDayUtils::yMd(notebook.created_time->toQDateTime()) : QString();
    // Without a creation time the date is empty, and trimming removes the blank line it would
    // leave. The other sections are trimmed in the same way, so the separators alone set the space
    // between them.
    sections.append((
        QStringLiteral("# ") + NotebookTitles::getDisplayTitle(notebook) + QLatin1Char('\n') + date + QLatin1Char('\n'))
                        .trimmed());
    if (notebook.snippet && !notebook.snippet->trimmed().isEmpty())
        sections.append((QStringLiteral("# ") + wTr(Msg::detailsSourceSnippet) + QLatin1Char('\n') + *notebook.snippet
            + QLatin1Char('\n'))
                            .trimmed());
    for (qsizetype i = 0; i < notes.size(); ++i) {
        NoteModel& note = notes[i];
        const QString title = note.title && !note.title->isEmpty() ? *note.title : wTr(Msg::extensionsNoteModelAiNotes);
        // Numbers appear only from two notes on, and on titled notes too: two notes called
        // "Summary" become "Summary 1" and "Summary 2", a single one stays without a number.
        const QString number = notes.size() < 2 ? QString() : QString::number(i + 1);
        sections.append((QStringLiteral("# ") + title + QLatin1Char(' ') + number + QStringLiteral("\n\n")
            + NoteSharing::toPlainText(note) + QLatin1Char('\n'))
                            .trimmed());
    }
    if (source) {
        // Texts and websites are headed as full text and take no timestamps. Other sources are
        // headed as a transcript and follow withTimestamp, except images, which add no section.
        if (SourceTraits::isText(*source) || SourceTraits::isWebsite(*source)) {
            sections.append((QStringLiteral("# ") + wTr(Msg::extensionsNoteSourceFullText) + QLatin1Char('\n')
                + SourceTraits::toPlainText(*source) + QLatin1Char('\n'))
                                .trimmed());
        } else if (!NSE::isImage(*source)) {
            sections.append((QStringLiteral("# ") + wTr(Msg::extensionsNoteSourceFullTranscript) + QLatin1Char('\n')
                + SourceTraits::toPlainText(*source, withTimestamp) + QLatin1Char('\n'))
                                .trimmed());
        }
    }
    QString text = sections.join(QStringLiteral("\n\n---\n\n")).trimmed();
    // Added after the join, so the header stands above the title without a "---" between them.
    if (withWatermark)
        text = (ConfigProviderExtension::inForce().copyHeader() + QStringLiteral("\n\n") + text + QLatin1Char('\n'))
                   .trimmed();
    return text;
}

// Unlike the plain text, this leaves out the notebook's title and date, which the handlers pass to
// the exporter separately.
QString NotebookUtils::fullNotebookPdfMarkdown(const NotebookModel& notebook, QList<NoteModel> notes,
    const std::optional<SourceModel>& source, bool noteWatermark)
{
    QStringList parts;
    // Tags are printed inside this part, so a notebook with a blank snippet shows no tags either.
    if (notebook.snippet && !notebook.snippet->trimmed().isEmpty()) {
        QStringList tags;
        for (const QString& tag : notebook.tag_list.value_or(QStringList()))
            tags.append(QStringLiteral("<strong style=\"color: #999999;\">") + tag + QStringLiteral("</strong>"));
        // The "__" between tags is white, so on white paper it acts as a gap and not as visible
        // text.
        const QString joined = tags.join(QStringLiteral("<strong style=\"color: #ffffff;\">__</strong>"));
        const QString paragraph
            = joined.trimmed().isEmpty() ? QString() : QStringLiteral("<p>") + joined + QStringLiteral("</p>");
        parts.append(
            QStringLiteral("# Snippet\n\n") + *notebook.snippet + QStringLiteral("\n\n") + paragraph + QLatin1Char('\n'));
    }
    if (!notes.isEmpty()) {
        QStringList blocks;
        for (NoteModel& note : notes)
            blocks.append((QStringLiteral("<h1>") + NoteModelExtension::detailsDisplayTitle(note)
                + QStringLiteral("</h1>\n\n") + NoteSharing::toPdfMarkdown(note, noteWatermark) + QLatin1Char('\n'))
                              .trimmed());
        parts.append(blocks.join(kNbExportSeparator));
    }
    if (source)
        parts.append(SourceTraits::toPdfMarkdown(*source, true));
    // Blank parts go before the join; otherwise an empty note block or source would leave two
    // separators in a row.
    parts.removeIf([](const QString& part) { return part.trimmed().isEmpty(); });
    return parts.join(kNbExportSeparator);
}

// With timestamps the source's own rendering is used as it is. Without them the text is regrouped
// into paragraphs of about 100 units made of whole sentences.
QString NotebookUtils::transcriptPdfText(const SourceModel& source, bool withTimestamp)
{
    QString text = SourceTraits::toPdfMarkdown(source, withTimestamp, false);
    if (!withTimestamp) {
        // Splitting into sentences drops the white space between them, so the joiner puts one
        // blank back.
        const QStringList chunks = WStringUtils::reSentence(text.trimmed(), QStringLiteral(" "));
        // reSentence does not cut a sentence, so captions without marks come back as one long
        // chunk, say 400 units. A single chunk of 100 or more is enough here, but it matters only
        // for YouTube sources.
        const bool unpunctuated = std::any_of(
            chunks.begin(), chunks.end(), [](const QString& chunk) { return chunk.size() >= 100; });
        if (NSE::isYoutube(source) && unpunctuated) {
            // Captions without sentence marks read better as their timed lines.
            text = SourceTraits::toPdfMarkdown(source, true, false);
        } else {
            QStringList paragraphs;
            for (const QString& chunk : chunks)
                paragraphs.append(QStringLiteral("<p>") + chunk + QStringLiteral("</p>"));
            text = paragraphs.join(QLatin1Char('\n'));
        }
    }
    // White space alone counts as no transcript, so callers get an empty text for it.
    return text.trimmed().isEmpty() ? QString() : text;
}

QCoro::Task<void> NotebookUtils::handleExportFullNotebookAsText(
    QWidget* context, NotebookModel notebook, bool withTimestamp, bool withWatermark)
{
    Q_UNUSED(context);
    WCoreUtils::hideKeyboard();
    const QString text
        = fullNotebookText(notebook, notebookNotes(), exportSource(notebook), withTimestamp, withWatermark);
    // The share is not awaited, so the usage below is recorded whatever comes of it.
    spawn(WShareUtils::instance().shareText(text, NotebookTitles::getDisplayTitle(notebook)),
        QStringLiteral("NotebookUtils.shareText"));
    trackUsage(QStringLiteral("nb_text_share"), notebook, withTimestamp, withWatermark);
    co_return;
}

QCoro::Task<void> NotebookUtils::handleExportFullNotebookAsPdf(QWidget* context, NotebookModel notebook, bool withWatermark)
{
    Q_UNUSED(context);
    WCoreUtils::hideKeyboard();
    const QString markdown = fullNotebookPdfMarkdown(notebook, notebookNotes(), exportSource(notebook), withWatermark);
    // The coroutine takes its parameters by value, which lets it run on after this handler and its
    // locals are gone.
    spawn(nbExportConvertAndShare(
              markdown, nbExportDate(notebook), NotebookTitles::getDisplayTitle(notebook), withWatermark, false),
        QStringLiteral("NotebookUtils.exportPdf"));
    // The fixed true is the timestamp flag: fullNotebookPdfMarkdown renders the source with
    // timestamps in every case.
    trackUsage(QStringLiteral("nb_pdf_share"), notebook, true, withWatermark);
    co_return;
}

QCoro::Task<void> NotebookUtils::handlePrintFullNotebook(QWidget* context, NotebookModel notebook, bool withWatermark)
{
    Q_UNUSED(context);
    WCoreUtils::hideKeyboard();
    // Printed notes carry no watermark of their own.
    const QString markdown = fullNotebookPdfMarkdown(notebook, notebookNotes(), exportSource(notebook), false);
    WLoadingUtils::showLoading(true);
    // The watermark choice still applies to the document as a whole, although the notes were
    // rendered without one.
    const bool printed = co_await nbExportPrint(
        markdown, nbExportDate(notebook), NotebookTitles::getDisplayTitle(notebook), withWatermark);
    if (printed)
        trackUsage(QStringLiteral("nb_print"), notebook, true, withWatermark);
}

QCoro::Task<void> NotebookUtils::handleExportNotebookTranscriptAsPdf(QWidget* context, NotebookModel notebook,
    std::optional<SourceModel> source, bool withTimestamp, bool withWatermark)
{
    Q_UNUSED(context);
    const QString text = nbExportTranscriptText(notebook, std::move(source), withTimestamp);
    // The final true hands over the indicator that nbExportTranscriptText has just shown.
    spawn(nbExportConvertAndShare(
              text, nbExportDate(notebook), NotebookTitles::getDisplayTitle(notebook), withWatermark, true),
        QStringLiteral("NotebookUtils.transcriptPdf"));
    co_return;
}

QCoro::Task<void> NotebookUtils::handlePrintNotebookTranscript(QWidget* context, NotebookModel notebook,
    std::optional<SourceModel> source, bool withTimestamp, bool withWatermark)
{
    Q_UNUSED(context);
    const QString text = nbExportTranscriptText(notebook, std::move(source), withTimestamp);
    // The result is not used, since this handler records no usage; nbExportPrint reports a failed
    // rendering by itself.
    spawn(nbExportPrint(text, nbExportDate(notebook), NotebookTitles::getDisplayTitle(notebook), withWatermark),
        QStringLiteral("NotebookUtils.transcriptPrint"));
    co_return;
}
