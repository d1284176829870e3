#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Stateless text operations. Lengths, indexes and cuts count UTF-16 code units; "\s" in the
// patterns matches Unicode white space.
class WStringUtils {
public:
    static constexpr const char* kRandomAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

    static bool isNotEmpty(const std::optional<QString>& text);
    // The first n units when n is below the length, else the text; a negative n throws.
    static QString truncate(const QString& text, qsizetype n);
    static QString replaceEnd(const QString& text, const QString& suffix, const QString& replacement = {});
    static QString replaceStart(const QString& text, const QString& prefix);
    static QString reverse(const QString& text);
    static bool isPunctuation(const QString& text);
    static QString getAlphabet(int i);
    // Each decimal digit d becomes the letter 'a' + d (205 gives "cah"); a negative number throws.
    static QString numbersToAlphabet(qint64 n);
    // Strict UTF-8; malformed input throws std::invalid_argument.
    static QString decodeUtf8(const QByteArray& bytes);
    // True for any non-ASCII character, not only Chinese ones.
    static bool containsChinese(const QString& text);
    static bool containsKorean(const QString& text);
    static bool containsArabic(const QString& text);
    static bool containsJapanese(const QString& text);
    static bool isValidEmail(const QString& text);
    static QString markdownToDisplay(const QString& text);
    static QStringList splitSentence(const QString& text);
    static QStringList splitAndRetainSplitters(const QString& text);

    // The decimal text of a 64-bit x31 rolling hash over the UTF-16 units (wrapping); "0" for "".
    static QString hash(const QString& text);
    // Characters drawn from the secure random source; a negative length throws.
    static QString randomString(int length = 6);
    // Every run of blanks is one piece, every other character a piece of its own.
    static QStringList splitAndReserveSpace(const QString& text);
    static QMap<QString, QString> parseCssStyle(const QString& style);
    static QString removeMarkdownCodeBlock(const QString& text);
    static QString stripMarkdown(const QString& text);
    // Chunks of whole sentences of about 100 units at most, the sentences of a chunk joined by
    // `joiner` (which does not count towards the limit).
    static QStringList reSentence(const QString& text, const QString& joiner = QString());
};

// Operations on a text.
class WStringExtension {
public:
    static QString replaceEnd(const QString& text, const QString& suffix, const QString& replacement = {})
    {
        return WStringUtils::replaceEnd(text, suffix, replacement);
    }
    // At most n non-blank lines, "..." marking that lines were left out.
    static QString maxLines(const QString& text, int n, bool replace = true);
};

// Operations on a text that may be absent.
class WNullStringExtension {
public:
    // No trimming: a text of blanks is not blank.
    static bool isNotBlank(const std::optional<QString>& text) { return text && !text->isEmpty(); }
};
