#pragma once

#include "stand_in_types.h"

#include <QString>

namespace testserver {

// Markdown as HTML (GitHub tables, strike-through, task lists and links); raw HTML in the text
// stays escaped, as the product's pages show it.
QString standInMarkdownHtml(const QString& markdown);

// A web page of the stand-in: `title` escaped in the head and as the heading, `bodyHtml` as given
// below it, read with system fonts at a readable width.
Reply standInHtmlPage(int status, const QString& title, const QString& bodyHtml);

} // namespace testserver
