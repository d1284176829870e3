#pragma once

#include <QList>
#include <QString>

// A small tokenizer for code-block colours: comments, strings, numbers, keywords, literals and
// types, called functions, and markup tags. It knows no grammar; it only has to look right.
enum class MdCodeToken { plain, comment, string, number, keyword, literal, title, tag };

struct MdCodeSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    MdCodeToken token = MdCodeToken::plain;
};

// Spans covering `code` from start to end. `language` is the fence's info word (may be empty).
QList<MdCodeSpan> mdHighlightCode(const QString& code, const QString& language);
