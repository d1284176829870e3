/*
 * Splits source code into coloured spans in a single pass from left to right, looking only at
 * characters and word lists, not at grammar. The resulting spans are in order, do not overlap and
 * together cover the whole text, with plain spans filling the gaps. The language name decides only
 * whether # and -- open a comment; the other rules and both word lists are shared by all
 * languages.
 */
#include "export/view/md_code_highlighter.h"

#include <QSet>

namespace {

// Built on the first call and reused afterwards, as it is consulted for each word of the code.
// Lookup is case-sensitive, and a word entered twice simply stays once in the set.
const QSet<QString>& mdCodeKeywords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* word :
            { "if", "else", "for", "while", "do", "switch", "case", "break", "continue", "return", "function", "def",
                "class", "struct", "enum", "interface", "import", "from", "export", "package", "module", "use", "const",
                "let", "var", "val", "fn", "func", "public", "private", "protected", "static", "final", "async",
                "await", "yield", "try", "catch", "except", "finally", "throw", "throws", "raise", "new", "delete",
                "in", "of", "is", "as", "with", "lambda", "pass", "not", "and", "or", "namespace", "template",
                "typename", "using", "virtual", "override", "extends", "implements", "impl", "trait", "where", "match",
                "select", "insert", "update", "delete", "create", "table", "join", "on", "group", "order", "by", "elif",
                "then", "fi", "end", "begin", "echo", "local", "mut", "pub", "go", "defer", "chan", "type" })
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

// Consulted only after the keywords, so a word present in both sets would count as a keyword.
const QSet<QString>& mdCodeLiterals()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* word :
            { "true", "false", "null", "nullptr", "None", "True", "False", "nil", "undefined", "NaN", "this", "self",
                "super", "int", "long", "float", "double", "char", "bool", "boolean", "void", "string", "String",
                "auto", "size_t", "u8", "u32", "i32", "i64", "usize", "str", "print", "len", "console", "std" })
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

// The name is compared in lower case, so "Python" and "python" act alike; a name not listed gives
// false.
bool mdCodeHashComments(const QString& language)
{
    static const QSet<QString> languages = { QStringLiteral("python"), QStringLiteral("py"), QStringLiteral("sh"),
        QStringLiteral("bash"), QStringLiteral("shell"), QStringLiteral("zsh"), QStringLiteral("ruby"),
        QStringLiteral("rb"), QStringLiteral("yaml"), QStringLiteral("yml"), QStringLiteral("toml"),
        QStringLiteral("perl"), QStringLiteral("r"), QStringLiteral("dockerfile"), QStringLiteral("makefile") };
    return languages.contains(language.toLower());
}

bool mdCodeDashComments(const QString& language)
{
    static const QSet<QString> languages
        = { QStringLiteral("sql"), QStringLiteral("lua"), QStringLiteral("haskell"), QStringLiteral("hs") };
    return languages.contains(language.toLower());
}

} // namespace

QList<MdCodeSpan> mdHighlightCode(const QString& code, const QString& language)
{
    QList<MdCodeSpan> spans;
    const bool hash = mdCodeHashComments(language);
    const bool dash = mdCodeDashComments(language);
    const qsizetype n = code.size();
    qsizetype plainStart = 0;
    // Adds a token and, before it, whatever has gone by unclaimed since the last one. In "x = 5"
    // the number at 4 first yields a plain span of length 4, then its own of length 1.
    auto pushSpan = [&](qsizetype start, qsizetype end, MdCodeToken token) {
        if (start > plainStart)
            spans.append({ plainStart, start - plainStart, MdCodeToken::plain });
        spans.append({ start, end - start, token });
        plainStart = end;
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = code.at(i);
        const QChar next = i + 1 < n ? code.at(i + 1) : QChar();
        if ((c == u'/' && next == u'/') || (hash && c == u'#') || (dash && c == u'-' && next == u'-')) {
            // The line break stays outside the comment; without one, the comment runs to the end
            // of the text.
            qsizetype end = code.indexOf(u'\n', i);
            end = end < 0 ? n : end;
            pushSpan(i, end, MdCodeToken::comment);
            i = end;
        } else if (c == u'/' && next == u'*') {
            qsizetype end = code.indexOf(QStringLiteral("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            pushSpan(i, end, MdCodeToken::comment);
            i = end;
        } else if (c == u'"' || c == u'\'' || c == u'`') {
            qsizetype end = i + 1;
            // A backslash skips the character after it, so an escaped quote does not end the
            // string. A line break does, which keeps a lone apostrophe from swallowing the rest of
            // the code.
            while (end < n && code.at(end) != c && code.at(end) != u'\n')
                end += code.at(end) == u'\\' ? 2 : 1;
            // Steps past the character that stopped the loop. A backslash at the very end can
            // carry the position beyond the text, hence the limit.
            end = std::min(n, end + 1);
            pushSpan(i, end, MdCodeToken::string);
            i = end;
        } else if (c == u'<' && (next.isLetter() || next == u'/')) {
            // Takes the bracket and the name only: "</my-tag>" gives "</my-tag", and the closing
            // bracket stays plain.
            qsizetype end = i + 1;
            while (end < n && (code.at(end).isLetterOrNumber() || code.at(end) == u'/' || code.at(end) == u'-'))
                ++end;
            pushSpan(i, end, MdCodeToken::tag);
            i = end;
        } else if (c.isDigit() && (i == 0 || !(code.at(i - 1).isLetterOrNumber() || code.at(i - 1) == u'_'))) {
            qsizetype end = i + 1;
            // Letters and dots belong to the number, so "0xFF" and "1.5f" each stay in one piece.
            while (end < n && (code.at(end).isLetterOrNumber() || code.at(end) == u'.'))
                ++end;
            pushSpan(i, end, MdCodeToken::number);
            i = end;
        } else if (c.isLetter() || c == u'_') {
            qsizetype end = i + 1;
            while (end < n && (code.at(end).isLetterOrNumber() || code.at(end) == u'_'))
                ++end;
            const QString word = code.mid(i, end - i);
            // The order matters: "if(" is a keyword and "print(" a literal, while "foo(" becomes a
            // title because of the bracket. Other words are not pushed and join the surrounding
            // plain text.
            if (mdCodeKeywords().contains(word))
                pushSpan(i, end, MdCodeToken::keyword);
            else if (mdCodeLiterals().contains(word))
                pushSpan(i, end, MdCodeToken::literal);
            else if (end < n && code.at(end) == u'(')
                pushSpan(i, end, MdCodeToken::title);
            i = end;
        } else {
            ++i;
        }
    }
    // Whatever follows the last token is still unclaimed and is added here; code without tokens
    // becomes one plain span, empty code gives an empty list.
    if (n > plainStart)
        spans.append({ plainStart, n - plainStart, MdCodeToken::plain });
    return spans;
}
