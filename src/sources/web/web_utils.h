#pragma once

#include "kit/net/w_cancel_token.h"
#include "sources/wizard/source_link_data.h"

#include <QString>

#include <qcorotask.h>

#include <optional>

// Reads a web page for the web-page sheet: its text without script and style blocks, its title
// and its address. The server summarises the text; nothing here interprets the page further.
class WebUtils {
public:
    static constexpr int kDefaultTimeoutMs = 15000;

    static WebUtils& instance();

    // GET of the page with the platform's default headers. A reply that does not look like a web
    // page fails with "utils.web.invalid_website"; any other failure (network, error status,
    // time-out, cancellation) with "utils.website.failed_to_parse_website". Both are "error"s.
    QCoro::Task<WebsiteMeta> getHtmlContent(QString url, WCancelTokenPtr cancelToken = {});

    // The text of the first "<title>...</title>" on one line (case-sensitive), decoded; none when
    // absent or blank.
    static std::optional<QString> getTitle(const QString& text);
    // The text without lower-case script and style blocks; an unclosed block stays.
    static QString removeUnnecessaryTags(const QString& text);
    // The text content of an HTML fragment with character references decoded; none when the
    // parser gives up.
    static std::optional<QString> fragmentText(const QString& html);

    // The connect, send and receive time-outs (each); tests shorten them.
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

private:
    WebUtils() = default;

    int m_timeoutMs = kDefaultTimeoutMs;
};
