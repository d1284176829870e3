#pragma once

#include <QString>

#include <qcorotask.h>

#include <memory>
#include <string>

class HtmlDocument;

// Markdown to HTML: the document tree (which the PDF renderer walks) and the styled document text
// in two forms: `inline` writes every style into the elements (rich copies, where a style sheet
// is lost); otherwise a style sheet in the head, with dark rules for the dark colour scheme (files).
class MdToHtmlUtils {
public:
    static MdToHtmlUtils& instance();

    // Failures (the parser cannot run) reach the caller as the task's WException.
    QCoro::Task<std::shared_ptr<HtmlDocument>> markdownToHtml(QString markdown);
    QCoro::Task<QString> markdownToHtmlString(QString markdown, bool inlineStyles = true);

    // The same work, done at once. With `appTags`, the tags the app writes into what it prints
    // make their elements (the PDF renderer's tree).
    static std::shared_ptr<HtmlDocument> toDocument(const QString& markdown, bool appTags = false);
    static std::string toHtmlText(const QString& markdown, bool inlineStyles);

private:
    MdToHtmlUtils() = default;
};
