/*
 * Works out the values the source pane draws from, as functions that keep no state and touch no
 * widget. Sizes go in as pixels and come back as limits and gaps; a source, its texts and its
 * counts come back as flags, message keys, labels and row data. SourceDetailsBrief asks for the
 * fallback limit until its card is on screen, then feeds the card's real position and height to
 * the measuring function.
 */
#include "sources/brief/source_brief_rules.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_string_utils.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/model/source_display_values.h"

#include <QDateTime>

#include <algorithm>

using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace {

// The suggestion row: 64 h of tiles with 16 h above and below.
double briefRulesRowHeight()
{
    return 64_h + 16_h + 16_h;
}

} // namespace

double SourceBriefRules::fallbackContentMaxHeight(double titleHeight, const std::optional<QString>& snippet)
{
    // An empty snippet counts as absent. With a title of 28.4 h the limit is 512 - 28 - 42 + 80 -
    // 28.4 = 493.6 h without a snippet and 413.6 h with one. Nothing is clamped here;
    // SourceBriefClip raises a negative limit to 0.
    const double withoutSnippet = !snippet || snippet->isEmpty() ? 64_h + 16_h : 0;
    return 512_h - 2 * 14_h - 42_h + withoutSnippet - titleHeight;
}

SourceBriefRules::Measured SourceBriefRules::measure(
    double windowHeight, double cardTop, double cardHeight, bool hasSuggestions)
{
    // In design units, a window of 900 with the card at 200 leaves 604; suggestions take 80 and
    // the card's own parts 72, so the content gets 452.
    double limit = windowHeight - cardTop - 96_h;
    if (hasSuggestions)
        limit -= 64_h + 16_h;
    limit -= 16_h + 2 * 14_h + 28_h;
    Measured measured;
    measured.contentMaxHeight = std::max(0.0, limit);
    // With the same numbers and a card 300 high the gap is 900 - 200 - 96 - 300 - 96 - 2 = 206.
    // Without suggestions it stays unset, which tells the caller to keep the gap it has.
    if (hasSuggestions)
        measured.suggestionTopGap
            = std::max(0.0, windowHeight - cardTop - 96_h - cardHeight - briefRulesRowHeight() - 2_h);
    return measured;
}

bool SourceBriefRules::hideActions(const SourceModel& source)
{
    return isAudio(source) && (uploadedAudioTranscribeStat(source) == WStat::error || isTranscribing(source));
}

QLatin1StringView SourceBriefRules::viewButtonKey(const SourceModel& source, qsizetype sourceCount)
{
    // The count is tested first, so with two or more sources the type of `source` no longer
    // matters.
    if (sourceCount >= 2)
        return Msg::pageDetailsViewAllSources;
    if (isPdfFile(source))
        return Msg::pageDetailsViewDetails;
    if (isAudio(source) || isYoutube(source))
        return Msg::pageDetailsViewTranscript;
    return Msg::commonViewAll;
}

bool SourceBriefRules::showAddButton(const SourceModel& source, qsizetype sourceCount)
{
    return isImage(source) && sourceCount < 2;
}

bool SourceBriefRules::showSuggestions(bool isNotesEmpty, const QStringList& suggestions, qsizetype sourceCount)
{
    return sourceCount < 2 && isNotesEmpty && !suggestions.isEmpty();
}

double SourceBriefRules::contentGap(const SourceModel& source, bool isNotesEmpty)
{
    if (isImage(source))
        return 12_h;
    return isNotesEmpty ? 28_h : 16_h;
}

bool SourceBriefRules::isBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

int SourceBriefRules::shownImageCount(qsizetype imageCount)
{
    return imageCount < 4 ? int(imageCount) : 3;
}

QList<int> SourceBriefRules::tileWeights(int shownCount)
{
    QList<int> weights;
    // One tile gives {2}, two give {2, 1}, three give {1, 1, 1}, and none gives an empty list.
    for (int i = 0; i < shownCount; ++i)
        weights << (i == 0 && shownCount <= 2 ? 2 : 1);
    return weights;
}

std::optional<QString> SourceBriefRules::overflowLabel(qsizetype imageCount)
{
    if (imageCount <= 3)
        return std::nullopt;
    // Five images show three tiles, so the label is 5 - 3 + 1 = "+3": the third tile stands for
    // images three, four and five.
    return QStringLiteral("+%1").arg(imageCount - shownImageCount(imageCount) + 1);
}

QString SourceBriefRules::textPreview(const std::optional<QString>& snippet, const std::optional<QString>& content)
{
    if (snippet)
        return *snippet;
    // The lines are cut before the markdown is flattened, so the limit counts lines of the raw
    // content.
    return WStringUtils::markdownToDisplay(WStringExtension::maxLines(content.value_or(QString()), 4, false));
}

SourceBriefRules::AudioPreview SourceBriefRules::audioPreview(
    const std::optional<QString>& snippet, const QString& transcript)
{
    AudioPreview preview;
    preview.text = isBlank(snippet) ? transcript : *snippet;
    // Dimming follows the transcript, not the shown text: a snippet shown without a transcript is
    // dimmed too.
    preview.dimmed = transcript.isEmpty();
    if (preview.text.isEmpty()) {
        // The text now holds a message key, which the caller has to translate.
        preview.noTranscript = true;
        preview.text = Msg::detailsSourceNoTranscriptYet;
    }
    return preview;
}

SourceBriefRules::SourceRow SourceBriefRules::sourceRow(const SourceModel& source)
{
    using Visual = SourceRow::Visual;
    const std::optional<SourceModel::Payload>& payload = source.payload;
    const QString thumbnail = payload ? payload->thumbnail_url.value_or(QString()) : QString();
    SourceRow row;
    // The first matching type wins, and whatever matches none of them becomes a quote row.
    if (isPdfFile(source)) {
        row.visual = thumbnail.isEmpty() ? Visual::pdfDefault : Visual::pdfCover;
        row.picture = thumbnail.isEmpty() ? QStringLiteral("images/default_pdf_cover.webp") : thumbnail;
        row.line1 = displayTitle(source);
        if (payload && payload->pdf_page)
            row.line2 = wTrCount(Msg::pageSourceDetailsXPages, *payload->pdf_page);
    } else if (isAudio(source)) {
        row.visual = Visual::play;
        row.line1 = displayTitle(source);
        if (payload && payload->duration)
            row.line2 = WDayUtils::formatAudioFromSeconds(*payload->duration);
    } else if (isImage(source)) {
        const QList<SourceImage> images = lazySourceImages(source);
        if (images.isEmpty()) {
            row.visual = Visual::imageMissing;
        } else {
            row.visual = Visual::image;
            row.picture = SourceImageExtension::displayUrl(images.first());
            row.cacheKey = images.first().url.value_or(QString());
        }
        // A source without a creation time is labelled with today's date, so its label changes
        // with the day.
        const QDateTime created
            = source.created_time ? source.created_time->toQDateTime() : QDateTime::currentDateTime();
        row.line1 = QStringLiteral("Album - ") + WDayUtils::yMd(created);
        // Four images give "+3 Images", since the first is the row's picture.
        if (images.size() > 1)
            row.line2 = QStringLiteral("+%1 Images").arg(images.size() - 1);
    } else if (isWebsite(source)) {
        row.visual = Visual::globe;
        row.line1 = displayTitle(source);
        row.line2 = payload ? payload->remote_url.value_or(QString()) : QString();
    } else if (isYoutube(source)) {
        // Without a thumbnail the picture stays empty and the globe takes its place.
        row.visual = thumbnail.isEmpty() ? Visual::globe : Visual::videoThumb;
        row.picture = thumbnail;
        row.line1 = displayTitle(source);
        row.line2 = payload ? payload->url.value_or(QString()) : QString();
    } else {
        row.visual = Visual::quote;
        row.singleText = true;
        row.line1 = WStringUtils::markdownToDisplay(source.content.value_or(QString()));
    }
    return row;
}
