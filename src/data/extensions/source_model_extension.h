#pragma once

#include "data/models/source_model.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Source type tests, the compact transcript rows and the server and local-store form of
// a source.
namespace NoteSourceModelExtension {

bool isRecordedAudio(const SourceModel& source); // "audio", "audio2"
bool isUploadedAudio(const SourceModel& source); // "uploaded_audio", "uploaded_audio2", "audio3" to "audio5"
bool isAudio(const SourceModel& source); // recorded or uploaded audio (not video links)
bool isYoutube(const SourceModel& source); // "youtube", "youtube2"
bool isImage(const SourceModel& source); // "image"

// The JSON text of one row [start, content, speaker(, translation)] per segment; the
// translation only when it is not blank. nullopt for no segments.
std::optional<QString> compressTranscripts(const QList<AudioTranscript>& segments);
// One compact row back into a segment. Throws WJsonDecodeError on a row that is not a
// list, a start that is not a number, or a content or speaker that is not a text.
AudioTranscript parseTranscript(const nlohmann::ordered_json& row);
// (translation, text without its mark) for a text holding "(translation:...)".
std::pair<std::optional<QString>, QString> extractTranslation(const QString& text);

// The source's segments, else those of its compact `content`; empty when unreadable.
QList<AudioTranscript> lazyAudioTranscripts(const SourceModel& source);
// The source's images, else those of its stored image list; empty when unreadable.
QList<SourceImage> lazySourceImages(const SourceModel& source);

// The map sent to the server and kept by the source store: without "audio_transcript",
// "script" and "source_images"; audio and video sources carry the compact transcript in
// "content", image sources the image list in the payload's "url".
nlohmann::ordered_json toRequest(const SourceModel& source);
// A source from a server or local-store map. For audio types a compact `content` is
// cleaned of rows that are not lists first. Throws WJsonDecodeError like fromJson.
SourceModel fromRequest(const nlohmann::ordered_json& record);

} // namespace NoteSourceModelExtension
