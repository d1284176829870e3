/*
 * Fetches a page and reduces it to the text, title and address returned as WebsiteMeta.
 * getHtmlContent drives the other steps: it reads the title from the full reply, checks that the
 * reply resembles HTML and then strips script and style blocks. The title is located by a pattern,
 * and Gumbo decodes the character references inside it. The time-outs live in the shared instance,
 * so a change applies to requests started afterwards.
 */
#include "sources/web/web_utils.h"

#include "data/catalog/app_message_keys.h"
#include "kit/net/w_http_client.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"

#include <QRegularExpression>
#include <QUrl>

#include <gumbo.h>

#include <utility>

namespace {

// Walks the tree depth first, so text is appended in document order. Comments reach the default
// branch and add nothing.
void webPageCollectText(const GumboNode* node, std::string& out)
{
    switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
        out += node->v.text.text;
        return;
    case GUMBO_NODE_DOCUMENT:
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        // The node's data is a union: a document keeps its children in another member than
        // elements and templates do, so the type has to pick the member.
        const GumboVector& children
            = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i)
            webPageCollectText(static_cast<const GumboNode*>(children.data[i]), out);
        return;
    }
    default:
        return;
    }
}

WException webPageFailure(QLatin1StringView key)
{
    return WException(QStringLiteral("error"), wTr(key));
}

// A whole block from its lower-case opening tag to the first exact closing tag, across lines.
QString webPageRemoveBlocks(QString text, const QRegularExpression& block)
{
    return text.remove(block);
}

} // namespace

WebUtils& WebUtils::instance()
{
    static WebUtils utils;
    return utils;
}

std::optional<QString> WebUtils::fragmentText(const QString& html)
{
    // Gumbo's tree points back into its UTF-8 input, so this buffer must live until the tree is
    // destroyed.
    const QByteArray bytes = html.toUtf8();
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, bytes.constData(), bytes.size());
    if (!output)
        return std::nullopt;
    std::string text;
    webPageCollectText(output->document, text);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return QString::fromStdString(text);
}

std::optional<QString> WebUtils::getTitle(const QString& text)
{
    // "." stops at line ends, so a title split over lines is not found.
    static const QRegularExpression titleTag(QStringLiteral("<title>(.*?)</title>"));
    const QRegularExpressionMatch match = titleTag.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // When the parser gives up, the raw captured text is used instead.
    QString title = fragmentText(match.captured(1)).value_or(match.captured(1));
    // References escaped twice survive the parse; the order turns "&amp;lt;" into "<".
    static const std::pair<const char*, const char*> kReferences[] = { { "&amp;", "&" }, { "&quot;", "\"" },
        { "&lt;", "<" }, { "&gt;", ">" }, { "&nbsp;", " " }, { "&iexcl;", "¡" }, { "&cent;", "¢" },
        { "&pound;", "£" }, { "&curren;", "¤" }, { "&yen;", "¥" }, { "&brvbar;", "¦" }, { "&#039;", "'" },
        { "&#39;", "'" } };
    // For example, "&amp;quot;" in the page leaves the parser as "&quot;" and becomes a plain
    // quotation mark here.
    for (const auto& [from, to] : kReferences)
        title.replace(QString::fromUtf8(from), QString::fromUtf8(to));
    title = title.trimmed();
    if (title.isEmpty())
        return std::nullopt;
    return title;
}

QString WebUtils::removeUnnecessaryTags(const QString& text)
{
    // "\b" keeps longer tag names such as "<scripted>" from matching, and the lazy ".*?" spares
    // the text between two blocks.
    static const QRegularExpression scripts(
        QStringLiteral("<script\\b.*?</script>"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression styles(
        QStringLiteral("<style\\b.*?</style>"), QRegularExpression::DotMatchesEverythingOption);
    // Scripts go first, so a "<style" written inside a script disappears with it and cannot open a
    // block of its own.
    return webPageRemoveBlocks(webPageRemoveBlocks(text, scripts), styles);
}

QCoro::Task<WebsiteMeta> WebUtils::getHtmlContent(QString url, WCancelTokenPtr cancelToken)
{
    QString text;
    try {
        WRequestOptions options;
        options.connectTimeoutMs = m_timeoutMs;
        options.sendTimeoutMs = m_timeoutMs;
        options.receiveTimeoutMs = m_timeoutMs;
        // Arguments are built before the co_await: GCC 12 may destroy their temporaries twice.
        QCoro::Task<WHttpResponse> sending = WHttpClient::send(
            QUrl(url), "GET", WRequestBody {}, std::move(options), std::move(cancelToken));
        const WHttpResponse response = co_await std::move(sending);
        text = QString::fromUtf8(response.body);
    } catch (...) {
        throw webPageFailure(Msg::utilsWebsiteFailedToParseWebsite);
    }
    const std::optional<QString> title = getTitle(text);
    // The lower-case copy serves the check alone; the returned text keeps its case. One of the
    // three words anywhere in the reply is enough.
    const QString lower = text.toLower();
    if (!lower.contains(QLatin1String("html")) && !lower.contains(QLatin1String("head"))
        && !lower.contains(QLatin1String("body")))
        throw webPageFailure(Msg::utilsWebInvalidWebsite);
    // A missing title is not a failure: it is returned as an empty string.
    co_return WebsiteMeta { removeUnnecessaryTags(text), title.value_or(QString()), url };
}
