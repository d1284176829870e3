#include "stand_in_note_page.h"

#include "stand_in_share_ids.h"

namespace testserver {

namespace {

Reply notePageHtml(int status, const QString& title, const QString& body)
{
    const QString page = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>")
        + title.toHtmlEscaped() + QStringLiteral("</title></head>\n<body><h1>") + title.toHtmlEscaped()
        + QStringLiteral("</h1>\n<div style=\"white-space: pre-wrap\">") + body.toHtmlEscaped()
        + QStringLiteral("</div></body></html>\n");
    return Reply::raw(page.toUtf8(), "text/html; charset=utf-8", status);
}

} // namespace

std::optional<Reply> standInNotePage(StandInStore& store, const LoggedRequest& request)
{
    const bool read = request.method == QLatin1String("GET") || request.method == QLatin1String("HEAD");
    // A signed read is an object's ("/notes/..." may be a key), not a page.
    const bool signedRead = request.hasQuery(QStringLiteral("X-Goog-Signature"))
        || request.hasQuery(QStringLiteral("x-goog-signature")) || !request.header("authorization").isEmpty();
    if (!read || signedRead || !request.path.startsWith(QLatin1String("/notes/")))
        return std::nullopt;
    const Reply missing = notePageHtml(
        404, QStringLiteral("Note not found"), QStringLiteral("This note does not exist or is not shared."));
    const QStringList segments = request.path.mid(7).split(QLatin1Char('/'));
    const auto notebookIds = standInShareIds(segments.value(0));
    const std::optional<qint64> nid = notebookIds ? std::optional<qint64>(notebookIds->second) : std::nullopt;
    const std::optional<qint64> id = standInShareId2Of(request.queryValue(QStringLiteral("note_id")));
    if (segments.size() != 2 || !nid || !id)
        return missing;
    const Json* note = store.find(QStringLiteral("zub_notes"), *id);
    if (!note || integerOf(note->value("nid", Json())) != nid
        || (integerOf(note->value("share_stat", Json())).value_or(0) & 1) == 0)
        return missing;
    QString title = textOf(note->value("title", Json()));
    if (title.isEmpty())
        title = QStringLiteral("Shared note");
    return notePageHtml(200, title, textOf(note->value("content", Json())));
}

} // namespace testserver
