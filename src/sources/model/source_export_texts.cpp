/*
 * Turns a source into plain copy text, HTML or markdown for PDF export. Each form takes the
 * transcript segments for audio and YouTube sources and the stored content for text. The HTML form
 * starts from the copy text, but writes its own paragraphs for YouTube sources before handing the
 * markdown to ExportServices. That conversion is the one asynchronous step, and its failure is
 * logged and returned as none.
 */
#include "sources/model/source_export_texts.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "kit/async/spawn.h"
#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"
#include "shell/services/export_services.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/video/w_youtube_utils.h"

#include <QStringList>

using namespace NoteSourceModelExtension;

namespace SourceTraits {

std::optional<QString> getContentToCopy(
    const SourceModel& source, std::optional<bool> showSpeakerLabel, bool withTimestamp, bool withWatermark)
{
    if (!copyable(source))
        return std::nullopt;
    const QString head = withWatermark ? ConfigProviderExtension::inForce().copyHeader() : QString();
    QString body;
    if (!isAudio(source) && !isYoutube(source)) {
        body = source.content.value_or(QString());
    } else {
        // A missing label setting compares unequal to true, so it means no labels.
        const bool payloadSpeakers = source.payload && source.payload->show_speaker_label == true;
        body = ListAudioTranscriptExtension::toContent(
            lazyAudioTranscripts(source), showSpeakerLabel.value_or(payloadSpeakers), true, withTimestamp);
    }
    return (head + QStringLiteral("\n\n") + body).trimmed();
}

// The source is taken by value because the coroutine can be suspended during the conversion, when
// a reference to the caller's object might no longer be valid.
QCoro::Task<std::optional<QString>> getContentToCopyHtml(SourceModel source, bool withTimestamp)
{
    const std::optional<QString> text = getContentToCopy(source, std::nullopt, withTimestamp, withTimestamp);
    if (!text || text->isEmpty() || isAudio(source))
        co_return std::nullopt;
    QString markdown = *text;
    // The copy text is replaced as a whole here, so the header and speaker labels do not reach the
    // HTML of a YouTube source.
    if (isYoutube(source)) {
        const QString url = source.payload ? source.payload->url.value_or(QString()) : QString();
        QStringList paragraphs;
        for (const AudioTranscript& segment : lazyAudioTranscripts(source)) {
            QString content = segment.content.value_or(QString());
            content.replace(QLatin1Char('\n'), QLatin1Char(' '));
            if (withTimestamp) {
                const qint64 start = segment.start.value_or(0);
                // All three values go in with one arg call, so a "%1" inside the content stays as
                // it is instead of being filled in.
                content = QStringLiteral("[%1](%2): %3")
                              .arg(WDayUtils::convertSecToTimeline(start), WYoutubeUtils::addTimestampToUrl(url, start),
                                  content);
            }
            paragraphs.append(content);
        }
        markdown = paragraphs.join(QStringLiteral("\n\n"));
    }
    try {
        QCoro::Task<QString> converting = Services::get<ExportServices>().markdownToHtmlString(markdown);
        // Awaited inside the try block, so that an exception from the conversion is caught here
        // and does not reach the caller.
        co_return co_await std::move(converting);
    } catch (...) {
        WLogger::dev(QStringLiteral("source HTML conversion failed: ") + describeError(std::current_exception()));
        co_return std::nullopt;
    }
}

// Unlike the copy text, this does not ask copyable first, so image sources and PDF files get a
// result too. Speaker labels are left out.
QString toPdfMarkdown(const SourceModel& source, bool withTimestamp, bool addTitle)
{
    QLatin1StringView titleKey;
    QString body;
    if (isAudio(source) || isYoutube(source)) {
        titleKey = Msg::extensionsNoteSourceFullTranscript;
        const QList<AudioTranscript> segments = lazyAudioTranscripts(source);
        QStringList parts;
        for (const AudioTranscript& segment : segments) {
            const QString content = segment.content.value_or(QString());
            parts.append(withTimestamp ? QStringLiteral("<p>") + WDayUtils::convertSecToTimeline(segment.start.value_or(0))
                        + QStringLiteral(": ") + content + QStringLiteral("</p>")
                                       : content);
        }
        // Timed segments stay separate paragraphs, one per line; without times the contents run
        // together as one text.
        body = parts.join(withTimestamp ? QStringLiteral("\n") : QStringLiteral(" "));
    } else if (isImage(source)) {
        titleKey = Msg::extensionsNoteSourceFullImage;
        const QList<SourceImage> images = lazySourceImages(source);
        QStringList lines;
        // Numbering starts at 1. The URL is filled in last, so an escape in it such as "%20" is
        // not taken for a place marker.
        for (qsizetype i = 0; i < images.size(); ++i)
            lines.append(QStringLiteral("![image%1](%2)").arg(i + 1).arg(SourceImageExtension::displayUrl(images.at(i))));
        body = lines.join(QLatin1Char('\n'));
    } else {
        titleKey = Msg::extensionsNoteSourceFullText;
        body = source.content.value_or(QString());
    }
    const QString title = addTitle ? QStringLiteral("# ") + wTr(titleKey) : QString();
    // The trim removes the leading blank line when there is no title, and the closing line break
    // in any case.
    return (title + QStringLiteral("\n\n") + body + QStringLiteral("\n")).trimmed();
}

} // namespace SourceTraits
