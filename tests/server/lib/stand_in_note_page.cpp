/*
 * Answers reads of shared note links with an HTML page. standInNotePage first decides whether the
 * request is its own, then decodes the ids in the link, looks the note up in the store and checks
 * that it is shared. The content is tried as JSON, whose shape picks the rendering: an array
 * becomes a list, an object shows its answer, picture, audio and transcript in that order. Content
 * that fits neither is shown as plain text.
 */
#include "stand_in_note_page.h"

#include "stand_in_html.h"
#include "stand_in_share_ids.h"

namespace testserver {

namespace {

Reply notePageHtml(int status, const QString& title, const QString& text)
{
    return standInHtmlPage(
        status, title, QStringLiteral("<div style=\"white-space: pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</div>"));
}

std::optional<Json> notePageParsed(const QString& text)
{
    // Parsing runs with exceptions off, so text that is no JSON comes back as none instead of
    // throwing.
    const QByteArray utf8 = text.toUtf8();
    Json parsed = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

QString notePageEscaped(const Json& value) { return textOf(value).toHtmlEscaped(); }

// One item of a list note: each is its own JSON array held as text.
QString notePageListItem(const Json& item)
{
    // A text item is parsed a second time: the text ["Milk",true] becomes a row and shows Milk
    // with a ticked box. An item that yields no array, or an empty one, is shown escaped as it
    // stands.
    const std::optional<Json> row = item.is_string() ? notePageParsed(textOf(item)) : std::optional<Json>(item);
    if (!row || !row->is_array() || row->empty())
        return QStringLiteral("<li>") + notePageEscaped(item) + QStringLiteral("</li>");
    // The order of the shape tests matters: a to-do also has two entries, so it has to be ruled
    // out before the flash card case. A row that fits no shape shows its first entry alone.
    const Json& first = (*row)[0];
    // A to-do: [text, done].
    if (row->size() == 2 && (*row)[1].is_boolean())
        return QStringLiteral("<li><input type=\"checkbox\" disabled%1> %2</li>")
            .arg((*row)[1].get<bool>() ? QStringLiteral(" checked") : QString(), notePageEscaped(first));
    // A quiz question: [question, answer index, options].
    if (row->size() >= 3 && (*row)[2].is_array()) {
        // Indexes count from 0, so -1 matches none and a question without a readable answer has no
        // option marked.
        const qint64 answer = integerOf((*row)[1]).value_or(-1);
        QString options;
        qint64 index = 0;
        for (const Json& option : (*row)[2]) {
            options += index++ == answer
                ? QStringLiteral("<li><strong>") + notePageEscaped(option) + QStringLiteral(" ✓</strong></li>")
                : QStringLiteral("<li>") + notePageEscaped(option) + QStringLiteral("</li>");
        }
        return QStringLiteral("<li>") + notePageEscaped(first) + QStringLiteral("<ol type=\"A\">") + options
            + QStringLiteral("</ol></li>");
    }
    // A flash card: [front, back].
    if (row->size() == 2)
        return QStringLiteral("<li><strong>") + notePageEscaped(first) + QStringLiteral("</strong><br>")
            + notePageEscaped((*row)[1]) + QStringLiteral("</li>");
    return QStringLiteral("<li>") + notePageEscaped(first) + QStringLiteral("</li>");
}

QString notePageAddress(const StandInStore& store, const QString& url)
{
    // An address without a scheme is appended to uploadUrlBase as it is, with no slash put
    // between. Escaping covers double quotes too, which the quoted src attribute around the result
    // needs.
    const bool absolute = url.contains(QLatin1String("://"));
    return (absolute ? url : store.uploadUrlBase + url).toHtmlEscaped();
}

// The note as its page shows it; none when its content is no JSON the page knows.
std::optional<QString> notePageBody(const StandInStore& store, const QString& content)
{
    const std::optional<Json> parsed = notePageParsed(content);
    if (!parsed)
        return std::nullopt;
    if (parsed->is_array()) {
        QString items;
        for (const Json& item : *parsed)
            items += notePageListItem(item);
        return QStringLiteral("<ul style=\"list-style: none; padding: 0\">") + items + QStringLiteral("</ul>");
    }
    // value() throws on anything but an object, so a bare number or text such as 42 has to leave
    // before the lookups below.
    if (!parsed->is_object())
        return std::nullopt;
    QString body;
    if (const QString answer = textOf(parsed->value("answer", Json())); !answer.isEmpty())
        body += standInMarkdownHtml(answer);
    if (const QString picture = textOf(parsed->value("url", Json())); !picture.isEmpty())
        body += QStringLiteral("<p><img src=\"") + notePageAddress(store, picture) + QStringLiteral("\" alt=\"\"></p>");
    if (const QString audio = textOf(parsed->value("audio_url", Json())); !audio.isEmpty())
        body += QStringLiteral("<p><audio controls src=\"") + notePageAddress(store, audio) + QStringLiteral("\"></audio></p>");
    if (const Json lines = parsed->value("transcript_list", Json()); lines.is_array())
        for (const Json& line : lines)
            body += QStringLiteral("<p>") + notePageEscaped(line) + QStringLiteral("</p>");
    // An object that yields nothing to show counts as unknown, and the caller then shows the raw
    // content instead of an empty page.
    if (body.isEmpty())
        return std::nullopt;
    return body;
}

} // namespace

std::optional<Reply> standInNotePage(StandInStore& store, const LoggedRequest& request)
{
    const bool read = request.method == QLatin1String("GET") || request.method == QLatin1String("HEAD");
    // A signed read is an object's ("/notes/..." may be a key), not a page.
    const bool signedRead = request.hasQuery(QStringLiteral("X-Goog-Signature"))
        || request.hasQuery(QStringLiteral("x-goog-signature")) || !request.header("authorization").isEmpty();
    // None means the request is not for this page. Past this point the answer is a page, either
    // 404 or 200.
    if (!read || signedRead || !request.path.startsWith(QLatin1String("/notes/")))
        return std::nullopt;
    const Reply missing = notePageHtml(
        404, QStringLiteral("Note not found"), QStringLiteral("This note does not exist or is not shared."));
    // Seven is the length of "/notes/": "/notes/abc/quiz" splits into abc and quiz. The second
    // part has to be present, but its text is not compared with anything.
    const QStringList segments = request.path.mid(7).split(QLatin1Char('/'));
    const auto notebookIds = standInShareIds(segments.value(0));
    const std::optional<qint64> id = standInShareId2Of(request.queryValue(QStringLiteral("note_id")));
    if (segments.size() != 2 || !notebookIds || !id)
        return missing;
    const qint64 nid = notebookIds->second;
    const Json* note = store.find(QStringLiteral("zub_notes"), *id);
    // Compared as optionals, a note without a readable nid never equals the link's notebook. Only
    // the lowest bit of share_stat counts: 3 is shared, 2 is not. A note that is absent, private
    // or in another notebook gets the same 404 page, so the reader can't tell these cases apart.
    if (!note || integerOf(note->value("nid", Json())) != std::optional<qint64>(nid)
        || (integerOf(note->value("share_stat", Json())).value_or(0) & 1) == 0)
        return missing;
    QString title = textOf(note->value("title", Json()));
    if (title.isEmpty())
        title = QStringLiteral("Shared note");
    const QString content = textOf(note->value("content", Json()));
    if (const std::optional<QString> body = notePageBody(store, content))
        return standInHtmlPage(200, title, *body);
    return notePageHtml(200, title, content);
}

} // namespace testserver
