#pragma once

#include "data/extensions/source_model_extension.h"
#include "kit/models/w_stat.h"

#include <QList>
#include <QString>

#include <optional>

// The rest of the source vocabulary, beside the data layer's NoteSourceModelExtension: type
// generations, processing states, languages, the transcription estimate and the transcript
// encodings kept on the source.
namespace SourceTraits {

bool isRecordedAudio2(const SourceModel& source); // "audio2"
bool isUploadedAudioV2(const SourceModel& source); // "uploaded_audio2", "audio3" to "audio5"
bool isAudio2(const SourceModel& source);
bool isYoutube2(const SourceModel& source); // "youtube2"
bool isText2(const SourceModel& source); // "text2", "pdf2"
bool isText(const SourceModel& source); // no type, "", "text", "pdf", "text2", "pdf2"
bool isPdf(const SourceModel& source); // "pdf", "pdf2"
bool isWebsite(const SourceModel& source); // "web"

// A PDF kept as a file (its payload has a "remote_url", even an empty one).
bool isPdfFile(const SourceModel& source);
bool copyable(const SourceModel& source);
bool editable(const SourceModel& source);
// Whether the transcript has reached the server; sources without one always are.
bool isSync(const SourceModel& source);
bool isLiveTranscript(const SourceModel& source);
WStat uploadedAudioTranscribeStat(const SourceModel& source);
// "remote_url" for "youtube2", "url" for every other type; none without a payload.
std::optional<QString> transcriptStorageUrl(const SourceModel& source);
bool isTranscribing(const SourceModel& source);
bool isCompressingTranscriptAudio(const SourceModel& source); // "audio_status" 1
bool isUploadingTranscriptAudio(const SourceModel& source); // 2
bool isUploadedTranscriptAudio(const SourceModel& source); // 3
bool isStartingTranscript(const SourceModel& source); // 4
// "source_" + type + "_" + notebook id.
QString cacheKey(const SourceModel& source);
// The payload's "lang", else the interface language's default transcription language.
QString transcriptLang(const SourceModel& source);
// The payload's "translated_lang", else transcriptLang.
QString translatedLang(const SourceModel& source);
// How far the server transcription of an audio source has likely got, 0.04 to 0.98, by the kit
// clock's "now".
double transcribingProcess(const SourceModel& source);

// Stores the segments (merged first with fixTimestamp) and clears the cached script.
void setLazyAudioTranscripts(SourceModel& source, QList<AudioTranscript> segments, bool fixTimestamp = false);
// Joins neighbouring segments of one speaker less than "continuous_sentence_threshold" seconds
// apart; the list as given when it cannot.
QList<AudioTranscript> fixTranscripts(const QList<AudioTranscript>& segments);
// The segment texts one per line (cached in "script" for audio and video sources).
QString lazyScript(SourceModel& source);
void setLazySourceImages(SourceModel& source, const std::optional<QList<SourceImage>>& images);

} // namespace SourceTraits

// The transcript text form: one "time(speaker): text(translation:...)" line per segment.
namespace ListAudioTranscriptExtension {

QString toContent(const QList<AudioTranscript>& segments, bool showSpeakerLabel, bool isCopy = false,
    bool withTimestamp = true);
// Lines without ": " are skipped; unreadable times read as 0.
QList<AudioTranscript> fromContent(const QString& text);

} // namespace ListAudioTranscriptExtension
