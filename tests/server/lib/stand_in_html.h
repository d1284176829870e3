#pragma once

#include "stand_in_types.h"

#include <QString>

namespace testserver {

// Markdown as HTML (GitHub tables, strike-through, task lists and links); raw HTML in the text
// stays escaped, as the product's pages show it.
QString standInMarkdownHtml(const QString& markdown);

// What the server reads from a page's HTML: the text of its <title> (in any letter case, with
// attributes, across lines; empty without one), and the text a reader sees, one block a line,
// without the head, scripts and styles.
QString standInPageTitle(const QString& html);
QString standInPageText(const QString& html);

// A web page of the stand-in: `title` escaped in the head and as the heading, `bodyHtml` as given
// below it, read with system fonts at a readable width.
Reply standInHtmlPage(int status, const QString& title, const QString& bodyHtml);

} // namespace testserver
