/*
 * Works out what kind of source a SourceModel is and how far its transcription has got, changing
 * none of its fields. The type checks go through sourceTypeIs and build on one another, and the
 * copy, edit, sync and transcription answers start from them. A missing optional field gets its
 * default where it is read, so a source without a payload still gets an answer. The payload's
 * audio_status feeds both the four stage checks and the progress estimate, which also reads the
 * clock and so can differ between calls.
 */
#include "sources/model/note_source_model_extension.h"

#include "kit/w_day_utils.h"
#include "recording/recognisers/w_locale_utils_extension.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace NoteSourceModelExtension;

namespace SourceTraits {

namespace {

// Compares the whole type, case included; a missing type is compared as an empty text.
bool sourceTypeIs(const SourceModel& source, std::initializer_list<const char*> names)
{
    const QString type = source.type.value_or(QString());
    return std::any_of(names.begin(), names.end(), [&type](const char* name) { return type == QLatin1String(name); });
}

// A missing payload or status reads as 0, for which none of the four stage checks below holds.
qint64 sourceAudioStatus(const SourceModel& source)
{
    return source.payload ? source.payload->audio_status.value_or(0) : 0;
}

} // namespace

bool isRecordedAudio2(const SourceModel& source)
{
    return sourceTypeIs(source, { SourceTypes::audio2 });
}

bool isUploadedAudioV2(const SourceModel& source)
{
    return sourceTypeIs(
        source, { SourceTypes::uploadedAudio2, SourceTypes::audio3, SourceTypes::audio4, SourceTypes::audio5 });
}

bool isAudio2(const SourceModel& source)
{
    return isUploadedAudioV2(source) || isRecordedAudio2(source);
}

bool isYoutube2(const SourceModel& source)
{
    return sourceTypeIs(source, { SourceTypes::youtube2 });
}

bool isText2(const SourceModel& source)
{
    return sourceTypeIs(source, { SourceTypes::text2, SourceTypes::pdf2 });
}

bool isText(const SourceModel& source)
{
    // A missing or empty type counts as text.
    return source.type.value_or(QString()).isEmpty() || sourceTypeIs(source, { SourceTypes::pdf, SourceTypes::text })
        || isText2(source);
}

bool isPdf(const SourceModel& source)
{
    return sourceTypeIs(source, { SourceTypes::pdf, SourceTypes::pdf2 });
}

bool isWebsite(const SourceModel& source)
{
    return sourceTypeIs(source, { SourceTypes::web });
}

bool isPdfFile(const SourceModel& source)
{
    // Having a remote_url is what makes a PDF a file, even if that URL is empty. Such a PDF can be
    // neither copied nor edited.
    return isPdf(source) && source.payload && source.payload->remote_url.has_value();
}

bool copyable(const SourceModel& source)
{
    return !isImage(source) && !isPdfFile(source);
}

bool editable(const SourceModel& source)
{
    return isText(source) && !isPdfFile(source) && !source.is_local.value_or(false);
}

bool isSync(const SourceModel& source)
{
    // Other kinds count as synced without a look at the payload. Audio and YouTube sources need
    // is_sync to be true; a missing flag means not synced.
    if (!isAudio(source) && !isYoutube(source))
        return true;
    return source.payload && source.payload->is_sync.value_or(false);
}

bool isLiveTranscript(const SourceModel& source)
{
    if (!isRecordedAudio(source))
        return false;
    if (!source.payload)
        return true;
    // An explicit flag decides, even when it is false. Without one the recording counts as live
    // unless its remote_url contains "webm", so a missing URL means live.
    if (source.payload->is_live)
        return *source.payload->is_live;
    return !source.payload->remote_url.value_or(QString()).contains(QLatin1String("webm"));
}

WStat uploadedAudioTranscribeStat(const SourceModel& source)
{
    const std::optional<QString> stat
        = source.payload && source.payload->transcribe ? source.payload->transcribe->stat : std::nullopt;
    if (stat == QLatin1String("loading"))
        return WStat::loading;
    if (stat == QLatin1String("error"))
        return WStat::error;
    if (stat == QLatin1String("success"))
        return WStat::success;
    // A missing job, a missing stat and an unknown text all end here.
    return WStat::unset;
}

std::optional<QString> transcriptStorageUrl(const SourceModel& source)
{
    if (!source.payload)
        return std::nullopt;
    return isYoutube2(source) ? source.payload->remote_url : source.payload->url;
}

// A job that says "loading" decides for any type. Otherwise the source must be audio that is not
// live, with neither a job nor a transcript URL yet; a job that says "error" therefore gives
// false.
bool isTranscribing(const SourceModel& source)
{
    if (uploadedAudioTranscribeStat(source) == WStat::loading)
        return true;
    if (!isAudio(source) || isLiveTranscript(source))
        return false;
    const bool hasJob = source.payload && source.payload->transcribe;
    return !hasJob && transcriptStorageUrl(source).value_or(QString()).isEmpty();
}

bool isCompressingTranscriptAudio(const SourceModel& source)
{
    return sourceAudioStatus(source) == 1;
}

bool isUploadingTranscriptAudio(const SourceModel& source)
{
    return sourceAudioStatus(source) == 2;
}

bool isUploadedTranscriptAudio(const SourceModel& source)
{
    return sourceAudioStatus(source) == 3;
}

bool isStartingTranscript(const SourceModel& source)
{
    return sourceAudioStatus(source) == 4;
}

QString cacheKey(const SourceModel& source)
{
    // With type "x" and nid 7 the key is "source_x_7"; with both missing it is "source_null_null".
    // Sources of the same type and nid share one key.
    const QString notebook = source.nid ? QString::number(*source.nid) : QStringLiteral("null");
    return QStringLiteral("source_") + source.type.value_or(QStringLiteral("null")) + QLatin1Char('_') + notebook;
}

QString transcriptLang(const SourceModel& source)
{
    if (source.payload && source.payload->lang)
        return *source.payload->lang;
    return WLocaleUtilsExtension::getStartAwsLanguage();
}

QString translatedLang(const SourceModel& source)
{
    if (source.payload && source.payload->translated_lang)
        return *source.payload->translated_lang;
    return transcriptLang(source);
}

double transcribingProcess(const SourceModel& source)
{
    const qint64 now = WDayUtils::now();
    const qint64 duration = source.payload && source.payload->duration ? *source.payload->duration : 10;
    // The expected work in minutes, at least 1. For 3600 seconds: 60 minutes times 2.7 is 162,
    // divided by 60 is 2.7, rounded up to 3.
    const double minutes = std::max(1.0, std::ceil(std::ceil(double(duration) / 60.0) * 2.7 / 60.0));
    const bool uploaded = isUploadedAudio(source);
    qint64 start = now;
    if (source.created_time) {
        const qint64 created = source.created_time->millisecondsSinceEpoch();
        // A creation time ahead of the clock is cut to now, which makes the elapsed time 0.
        // Without a creation time it is 0 as well.
        start = std::min(now, uploaded ? created : created - duration * 1000);
    }
    const double elapsed = double(std::llabs(now - start));
    double progress = 0;
    // The bands do not overlap: up to 0.10, then 0.11 to 0.30, then 0.31 to 0.95. Going from
    // status 1 to 2 and on to another therefore does not move the progress back, although all
    // stages measure from the same start.
    switch (sourceAudioStatus(source)) {
    case 1:
        progress = std::min(elapsed / (minutes * 60000) * 0.1, 0.1);
        break;
    case 2: {
        // With 3 minutes the unit is 55000, so this stage reaches its cap of 0.3 after 165
        // seconds.
        const double unit = minutes <= 2 ? 40000 : minutes <= 5 ? 55000 : 60000;
        progress = std::min(0.11 + 0.19 * elapsed / (minutes * unit), 0.3);
        break;
    }
    default: {
        const double k = uploaded ? 2.1 : 2.6;
        const double share = std::min(elapsed / (minutes * 36000 * k), 1.0);
        progress = std::min(0.31 + 0.64 * share, 0.98);
        break;
    }
    }
    return std::clamp(progress, 0.04, 0.98);
}

} // namespace SourceTraits
