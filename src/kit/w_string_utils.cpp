/*
 * Stateless helpers that test, cut, split and clean texts. Texts come in by const reference and
 * results are new values, so a caller's text stays as it was. Fixed patterns are function-local
 * statics, built on first use and shared by later calls. reSentence builds on splitSentence, and
 * stripMarkdown sends its patterns through keepFirstGroup in an order that matters. Negative
 * lengths and malformed UTF-8 end in an exception, while maxLines falls back to the text it was
 * given.
 */
#include "kit/w_string_utils.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>

#include <stdexcept>

namespace {

// The Unicode option widens \s beyond ASCII. With multiline, ^ and $ also match at line breaks,
// which the heading, quote and rule patterns of stripMarkdown need.
QRegularExpression pattern(const QString& source, bool multiline = false)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (multiline)
        options |= QRegularExpression::MultilineOption;
    return QRegularExpression(source, options);
}

// Replaces every match by its first group.
QString keepFirstGroup(const QString& text, const QRegularExpression& re)
{
    return QString(text).replace(re, QStringLiteral("\\1"));
}

// Both bounds count as inside. The test sees single UTF-16 units, so a character above U+FFFF
// appears as two surrogates and lies in none of the ranges used here.
bool containsInRanges(const QString& text, std::initializer_list<std::pair<char16_t, char16_t>> ranges)
{
    for (const QChar c : text) {
        for (const auto& [low, high] : ranges) {
            if (c.unicode() >= low && c.unicode() <= high)
                return true;
        }
    }
    return false;
}

} // namespace

bool WStringUtils::isNotEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

QString WStringUtils::truncate(const QString& text, qsizetype n)
{
    if (n < 0)
        throw std::out_of_range("truncate: negative length");
    return n < text.size() ? text.left(n) : text;
}

// Cuts one suffix at most: "a.md.md" without ".md" gives "a.md".
QString WStringUtils::replaceEnd(const QString& text, const QString& suffix, const QString& replacement)
{
    if (!text.endsWith(suffix))
        return text;
    return text.left(text.size() - suffix.size()) + replacement;
}

QString WStringUtils::replaceStart(const QString& text, const QString& prefix)
{
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

QString WStringUtils::reverse(const QString& text)
{
    QString result = text;
    std::reverse(result.begin(), result.end());
    return result;
}

bool WStringUtils::isPunctuation(const QString& text)
{
    static const QStringList marks { ".", ",", "!", "?", ":", ";", "-" };
    return marks.contains(text);
}

QString WStringUtils::getAlphabet(int i)
{
    return QString(QChar(static_cast<char16_t>(65 + i)));
}

QString WStringUtils::numbersToAlphabet(qint64 n)
{
    if (n < 0)
        throw std::invalid_argument("numbersToAlphabet: negative number");
    QString result;
    for (const QChar digit : QString::number(n))
        result.append(QChar(static_cast<char16_t>(u'a' + digit.digitValue())));
    return result;
}

QString WStringUtils::decodeUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of input awaiting a later
    // call. ConvertInitialBom keeps a leading byte order mark as U+FEFF.
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    // The decoding happens when the result is converted to a QString above, so the error flag is
    // meaningful only from here on.
    if (decoder.hasError())
        throw std::invalid_argument("decodeUtf8: malformed UTF-8");
    return text;
}

bool WStringUtils::containsChinese(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return true;
    }
    return false;
}

bool WStringUtils::containsKorean(const QString& text)
{
    return containsInRanges(text, { { 0xAC00, 0xD7AF } });
}

bool WStringUtils::containsArabic(const QString& text)
{
    return containsInRanges(text, { { 0x0600, 0x06FF } });
}

bool WStringUtils::containsJapanese(const QString& text)
{
    // The ranges include the ideographs shared with Chinese, so a Chinese text gives true as well.
    return containsInRanges(text,
        { { 0x3040, 0x309F }, { 0x30A0, 0x30FF }, { 0x3400, 0x4DBF }, { 0x4E00, 0x9FFF }, { 0xF900, 0xFAFF },
            { 0xFF66, 0xFF9F } });
}

bool WStringUtils::isValidEmail(const QString& text)
{
    static const QRegularExpression email(
        QStringLiteral("^[a-zA-Z0-9.a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9-]+(?:\\.[a-zA-Z0-9-]+)*$"));
    // \z-anchored check: "$" alone would accept a trailing line break.
    if (text.isEmpty() || text.endsWith(QLatin1Char('\n')))
        return false;
    return email.match(text).hasMatch();
}

QString WStringUtils::markdownToDisplay(const QString& text)
{
    QString result = text;
    result.replace(QLatin1Char('\n'), QLatin1Char(' '));
    result.remove(QLatin1Char('#'));
    result.remove(QLatin1Char('*'));
    return result.trimmed();
}

QStringList WStringUtils::splitSentence(const QString& text)
{
    // The lookbehind leaves each mark with its sentence and drops only the white space: "A. B? C"
    // gives "A.", "B?", "C", while "3.5" stays whole.
    static const QRegularExpression boundary = pattern(QStringLiteral("(?<=[.!?])\\s+"));
    return text.split(boundary);
}

QStringList WStringUtils::splitAndRetainSplitters(const QString& text)
{
    const QStringList pieces = text.split(QStringLiteral("__"));
    QStringList result;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            result.append(QStringLiteral("__"));
        result.append(pieces[i]);
    }
    return result;
}

QString WStringUtils::hash(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("0");
    // Unsigned arithmetic makes the wrap-around well defined; the cast at the end can yield a
    // negative number. "ab" gives 97 * 31 + 98 = 3105.
    quint64 h = 0;
    for (const QChar c : text)
        h = h * 31u + c.unicode();
    return QString::number(static_cast<qint64>(h));
}

QString WStringUtils::randomString(int length)
{
    if (length < 0)
        throw std::invalid_argument("randomString: negative length");
    static const QString alphabet = QString::fromLatin1(kRandomAlphabet);
    QString result;
    result.reserve(length);
    // The bound 62 is the length of kRandomAlphabet (26 + 26 + 10); with a shorter alphabet at()
    // would run out of range.
    for (int i = 0; i < length; ++i)
        result.append(alphabet.at(static_cast<qsizetype>(QRandomGenerator::system()->bounded(62))));
    return result;
}

QStringList WStringUtils::splitAndReserveSpace(const QString& text)
{
    QStringList pieces;
    QString blanks;
    // Blanks are held back until another character or the end closes the run. A tab is not a blank
    // here.
    for (const QChar c : text) {
        if (c == QLatin1Char(' ')) {
            blanks.append(c);
            continue;
        }
        if (!blanks.isEmpty()) {
            pieces.append(blanks);
            blanks.clear();
        }
        pieces.append(QString(c));
    }
    if (!blanks.isEmpty())
        pieces.append(blanks);
    return pieces;
}

QMap<QString, QString> WStringUtils::parseCssStyle(const QString& style)
{
    QMap<QString, QString> result;
    for (const QString& part : style.split(QLatin1Char(';'))) {
        const QStringList pieces = part.split(QLatin1Char(':'));
        // Nothing is trimmed: "color: red" maps "color" to " red". A part without exactly one
        // colon is skipped, such as the empty one after a final ";". A repeated key keeps its last
        // value.
        if (pieces.size() == 2)
            result.insert(pieces[0], pieces[1]);
    }
    return result;
}

QString WStringUtils::removeMarkdownCodeBlock(const QString& text)
{
    static const QRegularExpression fence = pattern(QStringLiteral("```(.*?)\\n([\\s\\S]*?)\\n```"), true);
    QString result;
    qsizetype last = 0;
    auto it = fence.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        const QString body = match.captured(2);
        // The match took the line breaks next to the fences, so the body gets new ones:
        // "x```c\na\n```y" gives "x\na\ny".
        if (!body.isEmpty())
            result += QLatin1Char('\n') + body + QLatin1Char('\n');
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);

    // Removes fences the pattern did not match, such as an unclosed one. Bare ticks come last,
    // since removing them first would leave the word "markdown" behind.
    const QString ticks = QStringLiteral("```");
    for (const QString& marker :
        { QStringLiteral("```markdown"), QStringLiteral("```md"), QStringLiteral("```text"), ticks }) {
        if (result.contains(marker)) {
            result.remove(marker);
            result.remove(ticks);
        }
    }
    return result;
}

QString WStringUtils::stripMarkdown(const QString& text)
{
    static const QRegularExpression bold = pattern(QStringLiteral("\\*\\*(.+?)\\*\\*"));
    static const QRegularExpression boldUnderscore = pattern(QStringLiteral("__(.+?)__"));
    static const QRegularExpression italic = pattern(QStringLiteral("(?<!\\*)\\*(?!\\*)(.+?)(?<!\\*)\\*(?!\\*)"));
    static const QRegularExpression italicUnderscore = pattern(QStringLiteral("(?<!_)_(?!_)(.+?)(?<!_)_(?!_)"));
    static const QRegularExpression strike = pattern(QStringLiteral("~~(.+?)~~"));
    static const QRegularExpression heading = pattern(QStringLiteral("^#{1,6}\\s+(.+)$"), true);
    static const QRegularExpression quote = pattern(QStringLiteral("^>\\s?(.*)$"), true);
    static const QRegularExpression rule = pattern(QStringLiteral("^[-*_]{3,}$"), true);
    static const QRegularExpression code = pattern(QStringLiteral("`([^`]+)`"));
    static const QRegularExpression breaks = pattern(QStringLiteral("\\n{3,}"));

    QString result = text;
    // Bold goes before italic, so double marks are gone when single ones are looked for: "**a**
    // *b*" ends as "a b". Inline code comes later, so emphasis marks inside backticks are stripped
    // too.
    for (const QRegularExpression* re :
        { &bold, &boldUnderscore, &italic, &italicUnderscore, &strike, &heading, &quote })
        result = keepFirstGroup(result, *re);
    result.remove(rule);
    result = keepFirstGroup(result, code);
    // Must follow the removal of rules, which leaves empty lines: "a\n\n---\n\nb" now has four
    // breaks in a row and ends with two.
    result.replace(breaks, QStringLiteral("\n\n"));
    return result.trimmed();
}

QStringList WStringUtils::reSentence(const QString& text, const QString& joiner)
{
    QStringList chunks;
    QString chunk;
    // The sentences' own length: joiners do not count towards the limit.
    qsizetype counted = 0;
    for (const QString& sentence : splitSentence(text)) {
        // Tested before adding, and only for a chunk already begun, so a sentence longer than 100
        // stays whole in its own chunk. Lengths 60, 30 and 20 give chunks of 90 and 20, as 110
        // exceeds the limit.
        if (!chunk.isEmpty() && counted + sentence.size() > 100) {
            chunks.append(chunk);
            chunk.clear();
            counted = 0;
        }
        if (!chunk.isEmpty())
            chunk += joiner;
        chunk += sentence;
        counted += sentence.size();
    }
    if (!chunk.isEmpty())
        chunks.append(chunk);
    return chunks;
}

QString WStringExtension::maxLines(const QString& text, int n, bool replace)
{
    try {
        QString flat = text;
        if (replace)
            flat.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
        flat = flat.trimmed();
        const QStringList lines = flat.split(QLatin1Char('\n'));
        if (lines.size() < n)
            return flat;
        QStringList collected;
        for (const QString& line : lines) {
            if (collected.size() >= n)
                break;
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty())
                collected.append(trimmed);
        }
        // Reached when n is zero or less, or for a blank text with n of 1.
        if (collected.isEmpty())
            return text;
        if (collected.size() < lines.size())
            collected.last() += QStringLiteral("...");
        return collected.join(QLatin1Char('\n'));
    } catch (...) {
        return text;
    }
}
