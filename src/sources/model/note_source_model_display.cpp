/*
 * Derives the values shown or shared for a source, such as its title, thumbnail link, speaker
 * list, share link and plain text. Each function reads the source without changing it, and missing
 * data mostly becomes a fallback, an empty value or none, so callers need few checks of their own.
 * The type predicates decide whether text comes from the stored content or is built from
 * transcript segments.
 */
#include "sources/model/source_display_values.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/net/signed_url/upload_apis.h"
#include "kit/crypto/w_crypto_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_string_utils.h"
#include "shell/services/notebook_services.h"
#include "sources/model/note_source_model_extension.h"

#include <algorithm>

using namespace NoteSourceModelExtension;

namespace SourceTraits {

namespace {

// None or empty; deliberately not trimmed: a title of blanks is a title.
bool sourceDisplayBlank(const std::optional<QString>& text)
{
    return !text || text->isEmpty();
}

} // namespace

QString displayTitle(const SourceModel& source)
{
    // The order is own non-empty title, notebook title, own empty title, then the translated
    // default. A source titled "" with no matching notebook therefore yields "", and only an
    // absent title reaches the default.
    if (!sourceDisplayBlank(source.title))
        return *source.title;
    if (source.nid) {
        for (const NotebookModel& notebook : Services::get<NotebookServices>().list()) {
            if (notebook.id == source.nid) {
                if (notebook.title)
                    return *notebook.title;
                // The first notebook with this id settles the search, even when it has no title.
                break;
            }
        }
    }
    if (source.title)
        return *source.title;
    return wTr(Msg::homeUntitledSource);
}

std::optional<QString> getThumbnailUrl(const SourceModel& source)
{
    if (!source.payload || !source.payload->thumbnail_url)
        return std::nullopt;
    try {
        return UploadApis::instance().getSignedUrl(*source.payload->thumbnail_url);
    } catch (...) {
        // No usable credential: the view shows its placeholder rather than an unreadable link.
        return std::nullopt;
    }
}

QStringList speakers(const SourceModel& source)
{
    if (!source.payload || source.payload->show_speaker_label != true)
        return {};
    QStringList labels;
    for (const AudioTranscript& segment : lazyAudioTranscripts(source)) {
        if (!sourceDisplayBlank(segment.speaker) && !labels.contains(*segment.speaker))
            labels.append(*segment.speaker);
    }
    // QString's operator< compares UTF-16 code units, so "Speaker 10" comes before "Speaker 2".
    std::sort(labels.begin(), labels.end());
    return labels;
}

bool citationEnabled(const SourceModel& source)
{
    return isAudio(source) || isYoutube(source);
}

bool isLiveTranscriptSharable(const SourceModel& source)
{
    return isLiveTranscript(source) && source.payload && source.payload->sharable == true;
}

QString getRealtimeTranscriptShareId(const SourceModel& source)
{
    // With uid 7, no id and nid 12, the pair encoded is (7, 12); with neither id nor nid it is (7,
    // -1).
    const qint64 second = source.id ? *source.id : source.nid.value_or(-1);
    return WCryptoUtils::instance().wEncode(source.uid.value_or(-1), second);
}

QString getRealtimeTranscriptShareLink(const SourceModel& source)
{
    QString link = ConfigProviderExtension::inForce().notebookLiveTranscriptShareLinkTemplate();
    // `replace` edits `link` in place, and a template without the placeholder comes back
    // unchanged.
    return link.replace(QStringLiteral("{share_id}"), getRealtimeTranscriptShareId(source));
}

QString toPlainText(const SourceModel& source, bool withTimestamp)
{
    if (isText(source) || isWebsite(source))
        return source.content.value_or(QString());
    // The fixed `true` keeps speaker labels in the text whatever the payload's
    // `show_speaker_label` says, unlike `speakers`.
    if (isAudio(source) || isYoutube(source))
        return ListAudioTranscriptExtension::toContent(lazyAudioTranscripts(source), true, false, withTimestamp);
    return {};
}

std::optional<QString> displayContent(const SourceModel& source)
{
    // Absent content stays none, while empty content still goes through the conversion.
    if (!source.content)
        return std::nullopt;
    return WStringUtils::markdownToDisplay(*source.content);
}

} // namespace SourceTraits
