#pragma once

#include "data/cache/cache_utils.h"
#include "data/models/audio_transcript.h"
#include "data/models/source_model.h"
#include "data/models/website_summary_create_model.h"
#include "data/net/external/aws_transcribe_output_model.h"
#include "kit/net/rest_apis.h"

#include <functional>
#include <optional>
#include <utility>

// The sources of the user's notebooks, their transcription jobs and web-page summaries.
class SourceApis : public RestApis<SourceApis, SourceModel> {
public:
    using TranscriptWithSource = std::pair<SourceModel, std::optional<AwsTranscribeOutputModel>>;
    // Converts a page's HTML to Markdown, leaving out script and img elements.
    using HtmlToMarkdown = std::function<QString(const QString& html)>;

    static SourceApis& instance();

    static QString endpoint() { return QStringLiteral("/zub_source"); }
    static SourceModel fromJson(const Json& map);

    // POST "/zub_transcribe" with "v": 3 written into the payload. Calls with the same "url"
    // share the request in flight and its success for 3600 s; `force` sends again and replaces
    // what the url held. A payload without "url" is sent every time.
    QCoro::Task<SourceModel> transcribe(Json payload, bool force = false);
    // GET "/zub_transcribe/<id>" with the map as query.
    static QCoro::Task<Transcribe> getTranscribe(Json map);
    // As getTranscribe; none for null data, else the source and, when the answer has
    // "transcripts", the transcription output.
    static QCoro::Task<std::optional<TranscriptWithSource>> getTranscriptWithSource(Json map);
    // DELETE "/zub_transcribe/<id>"; the body carries only the common fields.
    static QCoro::Task<void> deleteTranscribe(Json map);
    // The page's title and text: from "/zub_website" when "use_remote_website_summary" is on,
    // else converted here from the map's HTML "content" without sending anything. Fails when no
    // configuration holder is mounted.
    QCoro::Task<WebsiteSummaryCreateModel> createWebsiteSummary(Json map, WCancelTokenPtr cancelToken = {});

    void setHtmlToMarkdown(HtmlToMarkdown convert);
    // The default conversion.
    static QString htmlToMarkdown(const QString& html);

    // Tests: forget the shared transcriptions.
    void resetForTests();

private:
    SourceApis() = default;

    static QCoro::Task<SourceModel> sendTranscribe(Json payload);

    CacheUtils<SourceModel> m_transcriptions;
    HtmlToMarkdown m_htmlToMarkdown;
};
