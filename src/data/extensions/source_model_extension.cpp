/*
 * Tests source types and converts sources between their full form and the compact form used for
 * requests and storage. On the way out, toRequest gathers segments or images through the lazy
 * readers and packs them into the content or the payload's url. On the way in, fromRequest only
 * filters the compact rows of audio types, and the lazy readers decode them later, when asked.
 * Unreadable text gives empty lists there, whereas parseTranscript itself throws and relies on its
 * caller to catch.
 */
#include "data/extensions/source_model_extension.h"

#include "kit/w_json.h"
#include "kit/w_logger.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace NoteSourceModelExtension {

namespace {

using WJson::Json;

// An absent type is compared as empty text; the match is exact and case-sensitive.
bool typeIs(const SourceModel& source, std::initializer_list<const char*> names)
{
    const QString type = source.type.value_or(QString());
    for (const char* name : names)
        if (type == QLatin1String(name))
            return true;
    return false;
}

bool isBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

// A column past the end of the row and a null column both read as no text, so short rows are
// accepted.
std::optional<QString> segmentTextAt(const Json& row, size_t index)
{
    if (index >= row.size() || row[index].is_null())
        return std::nullopt;
    return WJson::toText(row[index]);
}

// Integers pass straight through, which keeps large values exact; reals lose their fraction toward
// zero, so 12.9 gives 12 and -1.5 gives -1.
qint64 wholeSeconds(const Json& value)
{
    if (value.is_number_integer())
        return WJson::toInt(value);
    const double seconds = std::trunc(WJson::toReal(value));
    // The condition is written as a negated range so that NaN, which fails both comparisons, is
    // rejected too. The upper bound is strict because the largest qint64 rounds up to 2^63 as a
    // double, and converting that value back would be undefined.
    if (!(seconds >= double(std::numeric_limits<qint64>::min())
            && seconds < double(std::numeric_limits<qint64>::max())))
        throw WJsonDecodeError(QString(), QStringLiteral("start out of range"));
    return qint64(seconds);
}

} // namespace

bool isRecordedAudio(const SourceModel& source)
{
    return typeIs(source, { SourceTypes::audio, SourceTypes::audio2 });
}

bool isUploadedAudio(const SourceModel& source)
{
    return typeIs(source,
        { SourceTypes::uploadedAudio, SourceTypes::uploadedAudio2, SourceTypes::audio3, SourceTypes::audio4,
            SourceTypes::audio5 });
}

bool isAudio(const SourceModel& source)
{
    return isUploadedAudio(source) || isRecordedAudio(source);
}
bool isYoutube(const SourceModel& source)
{
    return typeIs(source, { SourceTypes::youtube, SourceTypes::youtube2 });
}
bool isImage(const SourceModel& source)
{
    return typeIs(source, { SourceTypes::image });
}

std::optional<QString> compressTranscripts(const QList<AudioTranscript>& segments)
{
    if (segments.isEmpty())
        return std::nullopt;
    Json rows = Json::array();
    for (const AudioTranscript& segment : segments) {
        // Missing values are written as null to hold their place, since the reader finds columns
        // by position.
        Json row = Json::array({ segment.start ? Json(*segment.start) : Json(nullptr),
            segment.content ? WJson::fromText(*segment.content) : Json(nullptr),
            segment.speaker ? WJson::fromText(*segment.speaker) : Json(nullptr) });
        // A translation adds a fourth column, and the row length tells the reader where to look
        // for it: [12,"Hi","A"] has none, [12,"Hi","A","Hola"] has one.
        if (!isBlank(segment.translation))
            row.push_back(WJson::fromText(*segment.translation));
        rows.push_back(std::move(row));
    }
    return WJson::dumpText(rows);
}

AudioTranscript parseTranscript(const Json& row)
{
    WJson::requireList(row);
    AudioTranscript segment;
    if (row.empty())
        return segment;
    // A null start leaves this row without one; the rest of the transcript still reads.
    if (!row[0].is_null())
        segment.start = wholeSeconds(row[0]);
    segment.content = segmentTextAt(row, 1);
    if (row.size() >= 3)
        segment.speaker = segmentTextAt(row, 2);
    // With exactly three columns a translation may be embedded in the content, so it is split off
    // here. A row with four columns keeps its content untouched, even if that holds a mark.
    if (row.size() == 3 && segment.content) {
        auto [translation, rest] = extractTranslation(*segment.content);
        segment.translation = translation;
        segment.content = rest;
    } else if (row.size() > 3) {
        segment.translation = segmentTextAt(row, 3);
    }
    return segment;
}

std::pair<std::optional<QString>, QString> extractTranslation(const QString& text)
{
    // The capture is greedy and stays within one line: it runs to the last closing bracket there,
    // so brackets inside the translation are kept. For "Hi(translation:Hola (amigo))" the
    // translation is "Hola (amigo)" and the rest is "Hi".
    static const QRegularExpression mark(QStringLiteral("\\(translation:(.+)\\)"));
    const QRegularExpressionMatch match = mark.match(text);
    if (!match.hasMatch())
        return { std::nullopt, text };
    QString rest = text;
    // The whole mark is cut out, brackets included, but the text around it is not trimmed.
    rest.remove(match.capturedStart(0), match.capturedLength(0));
    return { match.captured(1).trimmed(), rest };
}

namespace {

// The segments of the compact rows in `content`; none when they cannot be read.
std::optional<QList<AudioTranscript>> decodeTranscriptRows(const QString& content)
{
    Json rows;
    // No value means unreadable text, while "[]" gives an empty list; toRequest depends on this
    // difference. One bad row makes the whole content unreadable rather than dropping that row
    // alone.
    if (!WJson::tryParse(content, rows) || !rows.is_array())
        return std::nullopt;
    try {
        QList<AudioTranscript> segments;
        for (const Json& row : rows)
            segments.append(parseTranscript(row));
        return segments;
    } catch (const WJsonDecodeError&) {
        return std::nullopt;
    }
}

} // namespace

QList<AudioTranscript> lazyAudioTranscripts(const SourceModel& source)
{
    if (source.audio_transcript && !source.audio_transcript->isEmpty())
        return *source.audio_transcript;
    // Content is decoded only for audio and video types, as other sources may keep unrelated text
    // there.
    if (!(isAudio(source) || isYoutube(source)) || !source.content)
        return {};
    return decodeTranscriptRows(*source.content).value_or(QList<AudioTranscript> {});
}

QList<SourceImage> lazySourceImages(const SourceModel& source)
{
    if (source.source_images && !source.source_images->isEmpty())
        return *source.source_images;
    if (!isImage(source))
        return {};
    QString text = source.content.value_or(QString());
    // The content comes first; the payload's url, where toRequest puts the image list, is read
    // only when the content is empty.
    if (text.isEmpty() && source.payload)
        text = source.payload->url.value_or(QString());
    if (text.isEmpty())
        return {};
    try {
        const Json list = WJson::parse(text);
        if (!list.is_array())
            return {};
        QList<SourceImage> images;
        // A decoding error in one image discards the images read before it, as the catch returns
        // an empty list.
        for (const Json& image : list)
            images.append(SourceImage::fromJson(image));
        return images;
    } catch (const WJsonDecodeError& error) {
        WLogger::dev(QStringLiteral("Error parsing source images: ") + error.message);
        return {};
    }
}

Json toRequest(const SourceModel& source)
{
    Json map = source.toJson();
    // These keys leave only the map; the segments and images below are still read from the source
    // itself.
    for (const char* key : { "audio_transcript", "script", "source_images" })
        map.erase(key);
    if (isAudio(source) || isYoutube(source)) {
        const QList<AudioTranscript> segments = lazyAudioTranscripts(source);
        // Rows this version cannot read stay as they are rather than being lost.
        const bool unreadable = segments.isEmpty() && source.content && !source.content->isEmpty()
            && !decodeTranscriptRows(*source.content);
        // Readable content is rewritten from the segments, so "[]" or empty text becomes null.
        // Text that fails to decode, with no segments held in the source, keeps its original
        // value.
        if (!unreadable) {
            const auto compact = compressTranscripts(segments);
            map["content"] = compact ? WJson::fromText(*compact) : Json(nullptr);
        }
    } else if (isImage(source)) {
        Json images = Json::array();
        for (const SourceImage& image : lazySourceImages(source))
            images.push_back(image.toJson());
        Json& payload = map["payload"];
        // Indexing adds a null entry when the payload is absent, so it is turned into an object
        // before the url is set; an existing object keeps its other keys.
        if (!payload.is_object())
            payload = Json::object();
        // The url holds the image list as JSON text, not as a nested array, which is the form
        // lazySourceImages parses.
        payload["url"] = WJson::dump(images);
    }
    return map;
}

SourceModel fromRequest(const Json& record)
{
    const std::optional<QString> type = WJson::readText(record, "type");
    const Json* content = WJson::find(record, "content");
    // Records of other types, and those without text content, are decoded unchanged.
    if (!type || !SourceTypes::isAudio(*type) || !content || !content->is_string())
        return SourceModel::fromJson(record);

    // Filtering works on a copy because the caller's record is const. If parsing fails, the copy
    // still holds the original content and is decoded as it is.
    Json cleaned = record;
    try {
        const Json rows = WJson::parse(std::string_view(content->get_ref<const std::string&>()));
        WJson::requireList(rows);
        Json kept = Json::array();
        for (const Json& row : rows)
            if (row.is_array())
                kept.push_back(row);
        cleaned["content"] = WJson::dump(kept);
    } catch (const WJsonDecodeError& error) {
        WLogger::dev(QStringLiteral("Error parsing audio content: ") + error.message);
    }
    return SourceModel::fromJson(cleaned);
}

} // namespace NoteSourceModelExtension
