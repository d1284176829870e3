#pragma once

#include "data/models/audio_transcript.h"
#include "kit/models/w_date_time.h"
#include "kit/models/w_heap_optional.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One image of an image source.
struct SourceImage {
    std::optional<QString> url; // storage URL
    std::optional<QString> local; // local file path

    static SourceImage fromJson(const nlohmann::ordered_json& map);
    // Nulls removed.
    nlohmann::ordered_json toJson() const;

    bool operator==(const SourceImage&) const = default;
};

// A source of a notebook: a recording, an uploaded audio or PDF file, a video, a web
// page, typed text or images.
struct SourceModel {
    // Per-type settings and state of a source.
    struct Payload {
        std::optional<bool> is_sync;
        std::optional<bool> is_watch;
        std::optional<QString> file_name;
        std::optional<QString> remote_url;
        std::optional<qint64> file_size; // in thousands of bytes
        std::optional<qint64> pdf_page;
        std::optional<QString> public_url;
        std::optional<QString> author_name;
        std::optional<QString> thumbnail_url;
        std::optional<qint64> duration; // whole seconds
        std::optional<qint64> text_length;
        std::optional<QString> url; // a list given here is kept as its JSON text
        std::optional<QString> summary;
        std::optional<QStringList> key_topics;
        std::optional<Transcribe> transcribe;
        std::optional<qint64> audio_status; // 1 compressing, 2 uploading, 3 uploaded, 4 transcription requested
        std::optional<bool> show_speaker_label;
        std::optional<bool> device_transcript;
        std::optional<bool> is_live;
        std::optional<bool> sharable;
        // False when built in code, absent when decoded without the key.
        std::optional<bool> translatable = false;
        std::optional<bool> mix_with_others = false;
        std::optional<QString> translated_lang;
        std::optional<QString> lang;
        std::optional<QString> language;
        std::optional<bool> hide_speaker;
        std::optional<QString> call_id;
        std::optional<bool> merged;
        std::optional<bool> backup;
        std::optional<bool> continuous;
        std::optional<QString> tmp_audio;
        std::optional<qint64> v; // 3: the transcription job is addressed by the source id

        static Payload fromJson(const nlohmann::ordered_json& map);
        // Nulls removed.
        nlohmann::ordered_json toJson() const;

        bool operator==(const Payload&) const = default;
    };

    std::optional<qint64> id; // negative for a source kept only on this device
    std::optional<qint64> uid;
    std::optional<qint64> nid;
    std::optional<qint64> stat; // absent or 1: takes part in notes and chat
    std::optional<bool> is_local;
    std::optional<QString> title;
    std::optional<QString> type; // a SourceTypes name
    std::optional<QString> content;
    // Lenient: a JSON text holding a map is decoded too; any other text, and any value
    // that is neither text nor map, gives an absent payload. Kept on the heap: it is large, and
    // many sources have none.
    WHeapOptional<Payload> payload;
    std::optional<QList<SourceImage>> source_images;
    std::optional<QList<AudioTranscript>> audio_transcript;
    std::optional<QString> script; // cached plain text
    std::optional<WDateTime> created_time;
    std::optional<WDateTime> updated_time;

    static SourceModel fromJson(const nlohmann::ordered_json& map);
    // Keeps nulls; the payload is always written as a map.
    nlohmann::ordered_json toJson() const;

    bool operator==(const SourceModel&) const = default;
};

// The source type names records carry.
namespace SourceTypes {
inline constexpr const char* audio = "audio";
inline constexpr const char* audio2 = "audio2";
inline constexpr const char* uploadedAudio = "uploaded_audio";
inline constexpr const char* uploadedAudio2 = "uploaded_audio2";
inline constexpr const char* audio3 = "audio3";
inline constexpr const char* audio4 = "audio4";
inline constexpr const char* audio5 = "audio5";
inline constexpr const char* youtube = "youtube";
inline constexpr const char* youtube2 = "youtube2";
inline constexpr const char* pdf = "pdf";
inline constexpr const char* pdf2 = "pdf2";
inline constexpr const char* text = "text";
inline constexpr const char* text2 = "text2";
inline constexpr const char* image = "image";
inline constexpr const char* web = "web";

// True for "uploaded_audio", "uploaded_audio2", "audio", "audio2", "youtube2" and
// "youtube": the types whose `content` may hold a compacted transcript.
bool isAudio(const QString& type);
} // namespace SourceTypes
