/*
 * Runs transcription jobs and turns web pages into summary models. transcribe looks in
 * m_transcriptions before it hands the work to sendTranscribe, so the instance's state decides
 * whether a request goes out; the other job calls are static and send each time.
 * createWebsiteSummary chooses between the server and a local conversion by reading the
 * configuration on each call, and the local way uses the installed converter or else
 * htmlToMarkdown.
 */
#include "data/net/rest/source_apis.h"

#include "data/config/config_provider_extension.h"
#include "data/extensions/source_model_extension.h"
#include "kit/config/w_config_provider.h"
#include "kit/w_string_utils.h"

#include <QRegularExpression>
#include <QTextDocument>

SourceApis& SourceApis::instance()
{
    static SourceApis value;
    return value;
}

SourceModel SourceApis::fromJson(const Json& map)
{
    return NoteSourceModelExtension::fromRequest(map);
}

void SourceApis::resetForTests()
{
    m_transcriptions = CacheUtils<SourceModel>();
}

QCoro::Task<SourceModel> SourceApis::transcribe(Json payload, bool force)
{
    if (!payload.is_object())
        payload = Json::object();
    const Json* url = WJson::find(payload, "url");
    // Without a url nothing can be shared, so a fresh key keeps the request apart.
    const QString key = url ? WJson::textForm(*url) : WStringUtils::randomString();
    // Adding a member may move the others in memory and leave url dangling, so key has to be taken
    // before this line.
    payload["v"] = 3;
    // No suspension between the lookup and the registration, so one turn of the loop cannot
    // send the same request twice.
    if (!force) {
        if (std::optional<QCoro::Task<SourceModel>> shared = m_transcriptions.getAsync(key))
            return std::move(*shared);
    }
    // A QCoro task starts as soon as it is called, so the request is already under way when
    // setAsync receives it.
    return m_transcriptions.setAsync(key, sendTranscribe(std::move(payload)));
}

QCoro::Task<SourceModel> SourceApis::sendTranscribe(Json payload)
{
    WRequestArgs args;
    args.method = QStringLiteral("post");
    args.data = std::move(payload);
    const Json answer = co_await request(QStringLiteral("/zub_transcribe"), std::move(args));
    co_return fromJson(WMapUtils::castToPayload(answer));
}

namespace {

QString transcribePath(const nlohmann::ordered_json& map)
{
    // The id is encoded as one path segment: an id text of "a/b" becomes "a%2Fb" and cannot add a
    // level to the path.
    const nlohmann::ordered_json* id = map.is_object() ? WJson::find(map, "id") : nullptr;
    return QStringLiteral("/zub_transcribe/")
        + QString::fromLatin1(QUrl::toPercentEncoding(id ? WJson::textForm(*id) : QStringLiteral("null")));
}

} // namespace

QCoro::Task<Transcribe> SourceApis::getTranscribe(Json map)
{
    WRequestArgs args;
    // The path must be built first, because the map is moved into the query afterwards.
    const QString path = transcribePath(map);
    args.query = std::move(map);
    const Json answer = co_await request(path, std::move(args));
    co_return Transcribe::fromJson(WMapUtils::castToPayload(answer));
}

QCoro::Task<std::optional<SourceApis::TranscriptWithSource>> SourceApis::getTranscriptWithSource(Json map)
{
    WRequestArgs args;
    const QString path = transcribePath(map);
    args.query = std::move(map);
    const Json answer = co_await request(path, std::move(args));
    std::optional<TranscriptWithSource> result;
    if (answer.is_null())
        co_return result;
    const Json data = WMapUtils::castToPayload(answer);
    SourceModel source = SourceModel::fromJson(WMapUtils::castToPayload(data.value("source", Json())));
    std::optional<AwsTranscribeOutputModel> output;
    // The test guards the lookup: operator[] on a const Json needs an existing key.
    if (data.contains("transcripts"))
        output = AwsTranscribeOutputModel::fromJson(WMapUtils::castToPayload(data["transcripts"]));
    result.emplace(std::move(source), std::move(output));
    co_return result;
}

QCoro::Task<void> SourceApis::deleteTranscribe(Json map)
{
    WRequestArgs args;
    args.method = QStringLiteral("delete");
    // The map serves only to give the id; none of it is sent in the body.
    args.data = Json::object();
    co_await request(transcribePath(map), std::move(args));
}

void SourceApis::setHtmlToMarkdown(HtmlToMarkdown convert)
{
    m_htmlToMarkdown = std::move(convert);
}

QString SourceApis::htmlToMarkdown(const QString& html)
{
    // The lazy .*? ends at the nearest closing tag, so text between two script blocks survives,
    // and the dot also matches line breaks inside a block.
    static const QRegularExpression scripts(QStringLiteral("<script\\b[^>]*>.*?</script\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression images(QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    QString cleaned = html;
    cleaned.remove(scripts);
    cleaned.remove(images);
    QTextDocument document;
    document.setHtml(cleaned);
    return document.toMarkdown().trimmed();
}

QCoro::Task<WebsiteSummaryCreateModel> SourceApis::createWebsiteSummary(Json map, WCancelTokenPtr cancelToken)
{
    const WConfigProvider* holder = WConfigProvider::find();
    if (!holder)
        throw WException(QStringLiteral("error"), QStringLiteral("no configuration holder is mounted"));
    // The choice is copied to a bool, so holder is not used after the request suspends.
    const bool remote = ConfigProviderExtension(holder->config()).useRemoteWebsiteSummary();
    if (remote) {
        WRequestArgs args;
        args.method = QStringLiteral("post");
        args.data = std::move(map);
        args.cancelToken = std::move(cancelToken);
        const Json answer = co_await request(QStringLiteral("/zub_website"), std::move(args));
        co_return WebsiteSummaryCreateModel::fromJson(WMapUtils::castToPayload(answer));
    }
    // This branch awaits nothing, and the cancel token has no effect on it.
    Json local = WMapUtils::castToPayload(map);
    const QString html = WJson::readText(local, "content").value_or(QString());
    // An empty std::function tests false, which selects the default conversion.
    const HtmlToMarkdown convert = m_htmlToMarkdown ? m_htmlToMarkdown : HtmlToMarkdown(&SourceApis::htmlToMarkdown);
    local["content"] = WJson::toStdString(convert(html));
    co_return WebsiteSummaryCreateModel::fromJson(local);
}
