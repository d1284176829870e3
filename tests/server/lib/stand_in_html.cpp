/*
 * Turns Markdown into HTML, wraps HTML into a page, and reads a title or the visible text back out
 * of a page. The two readers work with regular expressions and not with a parser: they strip the
 * markup first and decode character references after, so that an escaped "<" ends up as text. The
 * functions keep no state between calls beyond their compiled patterns and the one-time
 * registration of the Markdown extensions.
 */
#include "stand_in_html.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <QHash>
#include <QRegularExpression>

#include <cstdlib>

namespace testserver {

namespace {

// Character references as a page writes them: the common named ones and numeric ones.
QString standInHtmlDecoded(const QString& text)
{
    // The semicolon is required, so a bare "&" or "&amp" stays as it is. Names match in lower case
    // only, as the table is looked up by exact text.
    static const QRegularExpression reference(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"));
    static const QHash<QString, QString> named { { QStringLiteral("amp"), QStringLiteral("&") },
        { QStringLiteral("lt"), QStringLiteral("<") }, { QStringLiteral("gt"), QStringLiteral(">") },
        { QStringLiteral("quot"), QStringLiteral("\"") }, { QStringLiteral("apos"), QStringLiteral("'") },
        { QStringLiteral("nbsp"), QStringLiteral(" ") } };
    QString decoded;
    qsizetype from = 0;
    // A single pass over the source: text that a replacement brings in is not read again, so
    // "&amp;lt;" becomes "&lt;" and not "<".
    for (QRegularExpressionMatchIterator it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        // Starts as the reference itself, so an unknown name or a number that is refused stays in
        // the text unchanged.
        QString replacement = match.captured(0);
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const bool hex = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'));
            const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            const char32_t character = code;
            // Zero, surrogates and values past the end of Unicode are no characters. "&#65;" and
            // "&#x41;" both give "A"; a number too large for toUInt() clears `ok`.
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF))
                replacement = QString::fromUcs4(&character, 1);
        } else if (const auto found = named.constFind(name); found != named.cend()) {
            replacement = *found;
        }
        decoded += QStringView(text).mid(from, match.capturedStart() - from);
        decoded += replacement;
        from = match.capturedEnd();
    }
    decoded += QStringView(text).mid(from);
    return decoded;
}

} // namespace

QString standInPageTitle(const QString& html)
{
    static const QRegularExpression title(QStringLiteral("<title\\b[^>]*>(.*?)</title\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    // Without a title the capture is empty, and so is the result. The match is lazy and stops at
    // the first closing tag.
    QString text = title.match(html).captured(1);
    text.remove(tags);
    return standInHtmlDecoded(text).simplified();
}

QString standInPageText(const QString& html)
{
    // The back reference makes the closing tag fit the opening one, and the word boundary keeps
    // "<header>" from being taken for "<head>".
    static const QRegularExpression hidden(QStringLiteral("<(head|script|style|noscript|template)\\b.*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression blockEnds(
        QStringLiteral(
            "<(br|hr)\\b[^>]*>|</(p|div|h[1-6]|li|tr|section|article|header|footer|blockquote|pre|ul|ol|table)\\s*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString text = html;
    // The order matters. Hidden elements go first, with their content, as stripping the tags alone
    // would leave script text behind; block ends become line breaks while their tags still exist.
    // "<p>A &amp; B</p><p> </p><li>C</li>" ends as the lines "A & B" and "C", the blank one being
    // dropped. Line breaks in the source split the text too.
    text.remove(hidden);
    text.replace(blockEnds, QStringLiteral("\n"));
    text.remove(tags);
    QStringList lines;
    for (const QString& line : standInHtmlDecoded(text).split(QLatin1Char('\n'))) {
        if (const QString shown = line.simplified(); !shown.isEmpty())
            lines.append(shown);
    }
    return lines.join(QLatin1Char('\n'));
}

QString standInMarkdownHtml(const QString& markdown)
{
    // A static initialiser runs once, even when several threads make the first call.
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
    // Extensions must be attached before the text is fed. One that is not found is skipped, and
    // its syntax then stays plain Markdown text.
    for (const char* name : { "table", "strikethrough", "autolink", "tasklist" }) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node* document = cmark_parser_finish(parser);
    // The renderer needs the extension list as well, and that list belongs to the parser, so the
    // parser must live until the HTML is made. If there is no document or no HTML, the escaped
    // source is returned instead.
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
    // The parts are joined with + and not filled in with arg(), so a "%1" in the title or body
    // stays as written. `bodyHtml` goes in unescaped: the caller must escape what is not markup.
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
