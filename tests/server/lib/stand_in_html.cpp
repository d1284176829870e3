#include "stand_in_html.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstdlib>

namespace testserver {

QString standInMarkdownHtml(const QString& markdown)
{
    static const bool registered = [] {
        cmark_gfm_core_extensions_ensure_registered();
        return true;
    }();
    (void)registered;
    // CMARK_OPT_DEFAULT leaves CMARK_OPT_UNSAFE off: raw HTML and javascript: links are dropped.
    constexpr int options = CMARK_OPT_DEFAULT | CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE;
    cmark_parser* parser = cmark_parser_new(options);
    if (!parser)
        return markdown.toHtmlEscaped();
    for (const char* name : { "table", "strikethrough", "autolink", "tasklist" }) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node* document = cmark_parser_finish(parser);
    char* html = document ? cmark_render_html(document, options, cmark_parser_get_syntax_extensions(parser)) : nullptr;
    const QString rendered = html ? QString::fromUtf8(html) : markdown.toHtmlEscaped();
    std::free(html);
    if (document)
        cmark_node_free(document);
    cmark_parser_free(parser);
    return rendered;
}

Reply standInHtmlPage(int status, const QString& title, const QString& bodyHtml)
{
    const QString page = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                                        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>")
        + title.toHtmlEscaped()
        + QStringLiteral("</title><style>body{font-family:sans-serif;max-width:52em;margin:2em auto;padding:0 1em;"
                         "line-height:1.5}img{max-width:100%;height:auto}.slide{border:1px solid #ccc;"
                         "border-radius:12px;padding:1.5em 2em;margin:1em 0;aspect-ratio:16/9}"
                         "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:.3em .6em}"
                         "</style></head>\n<body><h1>")
        + title.toHtmlEscaped() + QStringLiteral("</h1>\n") + bodyHtml + QStringLiteral("\n</body></html>\n");
    return Reply::raw(page.toUtf8(), "text/html; charset=utf-8", status);
}

} // namespace testserver
