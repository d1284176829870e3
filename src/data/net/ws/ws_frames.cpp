/*
 * Turns one websocket message into a checked frame and decides whether and how its text may be cut
 * into pieces. read parses the message as it came; only if the parser refuses it are lone
 * surrogate halves marked and the text parsed again. The marks are then undone in two ways:
 * exactly in Frame::text, so that halves from neighbouring frames can join up again, and as U+FFFD
 * inside the JSON, which has to remain valid UTF-8. isSplit relies on the checks made by read.
 */
#include "data/net/ws/ws_frames.h"

#include "kit/w_exception.h"
#include "kit/w_json.h"

#include <vector>

namespace {

using Json = WsFrames::Json;

[[noreturn]] void wsFrameMalformed(const char* reason)
{
    throw WException(QStringLiteral("error"), QString::fromLatin1(reason));
}

// A server that cuts text by UTF-16 position sends half a surrogate pair as a JSON escape
// ("\ud83d" in one frame, "\ude00" in the next). The JSON parser refuses such text, and UTF-8
// cannot hold the half, so before parsing each lone half is rewritten as a marker the parser
// takes: U+FFFF followed by U+1000 plus the half's offset from U+D800. A real U+FFFF is doubled,
// so the marking can always be undone exactly.
constexpr char16_t kWsFrameMark = 0xFFFF;
// The 0x800 surrogates map to U+1000 up to U+17FF: the half U+D83D becomes U+103D, and U+DE00
// becomes U+1600.
constexpr char16_t kWsFrameMarkBase = 0x1000;

// Reads exactly four hex digits and returns -1 when the text ends early or holds another
// character. Results lie between 0 and 65535, so -1 cannot be mistaken for a value: "d83d" gives
// 55357.
int wsFrameHexAt(const QString& text, qsizetype at)
{
    if (at + 4 > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = at; i < at + 4; ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

void wsFrameAppendEscape(QString& out, char16_t unit)
{
    out += QStringLiteral("\\u") + QStringLiteral("%1").arg(int(unit), 4, 16, QLatin1Char('0'));
}

void wsFrameAppendMarked(QString& out, char16_t unit)
{
    wsFrameAppendEscape(out, kWsFrameMark);
    wsFrameAppendEscape(out, unit == kWsFrameMark ? kWsFrameMark : char16_t(kWsFrameMarkBase + (unit - 0xD800)));
}

// The message with every lone surrogate half inside a JSON text (escaped or not) and every
// U+FFFF marked; none when there was nothing to mark.
std::optional<QString> wsFrameMarked(const QString& message)
{
    QString out;
    out.reserve(message.size());
    bool marked = false;
    bool inText = false;
    const qsizetype size = message.size();
    for (qsizetype i = 0; i < size;) {
        const QChar c = message[i];
        // Outside quotes nothing is changed; only the contents of JSON texts can hold a half.
        if (!inText) {
            inText = c == QLatin1Char('"');
            out += c;
            ++i;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inText = false;
            out += c;
            ++i;
            continue;
        }
        if (c == QLatin1Char('\\')) {
            const int unit = i + 1 < size && message[i + 1] == QLatin1Char('u') ? wsFrameHexAt(message, i + 2) : -1;
            if (unit < 0) {
                out += message.mid(i, 2);
                i += 2;
                continue;
            }
            // The first escape fills i to i+5, so a second one has its backslash at i+6, its "u"
            // at i+7 and its digits from i+8.
            const bool escapeFollows
                = i + 7 < size && message[i + 6] == QLatin1Char('\\') && message[i + 7] == QLatin1Char('u');
            const int following = escapeFollows ? wsFrameHexAt(message, i + 8) : -1;
            // A proper pair is copied whole, all 12 characters, because the parser accepts it.
            if (QChar::isHighSurrogate(char32_t(unit)) && following >= 0 && QChar::isLowSurrogate(char32_t(following))) {
                out += message.mid(i, 12);
                i += 12;
                continue;
            }
            if (QChar::isSurrogate(char32_t(unit)) || unit == kWsFrameMark) {
                wsFrameAppendMarked(out, char16_t(unit));
                marked = true;
            } else {
                out += message.mid(i, 6);
            }
            i += 6;
            continue;
        }
        // The same rules for characters that arrive unescaped: a pair is kept, a lone half is
        // marked.
        if (c.isHighSurrogate() && i + 1 < size && message[i + 1].isLowSurrogate()) {
            out += message.mid(i, 2);
            i += 2;
            continue;
        }
        if (c.isSurrogate() || c.unicode() == kWsFrameMark) {
            wsFrameAppendMarked(out, c.unicode());
            marked = true;
        } else {
            out += c;
        }
        ++i;
    }
    if (!marked)
        return std::nullopt;
    return out;
}

// Undoes the marking: the exact units when `exact`, else U+FFFD for each half (for texts that
// must become UTF-8 again).
QString wsFrameUnmarked(const QString& text, bool exact)
{
    if (!text.contains(QChar(kWsFrameMark)))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char16_t next = i + 1 < text.size() ? text[i + 1].unicode() : 0;
        // Scans from the left and skips the unit after each mark, so a doubled U+FFFF cannot pass
        // for the start of another mark: U+FFFF U+FFFF U+103D gives U+FFFF U+103D. A U+FFFF with
        // no valid partner is copied as it is.
        if (c == kWsFrameMark && next == kWsFrameMark) {
            out += QChar(kWsFrameMark);
            ++i;
        } else if (c == kWsFrameMark && next >= kWsFrameMarkBase && next < kWsFrameMarkBase + 0x800) {
            out += exact ? QChar(char16_t(0xD800 + (next - kWsFrameMarkBase))) : QChar(QChar::ReplacementCharacter);
            ++i;
        } else {
            out += QChar(c);
        }
    }
    return out;
}

// Every text value of a marked frame back in a form UTF-8 can hold.
void wsFrameUnmarkValues(Json& frame)
{
    // A work list instead of recursion, so the nesting depth of a frame does not use up the call
    // stack. Only string values are replaced and no container grows, so the stored pointers stay
    // valid; object keys are not touched.
    std::vector<Json*> pending { &frame };
    while (!pending.empty()) {
        Json* value = pending.back();
        pending.pop_back();
        if (value->is_string()) {
            *value = WJson::toStdString(wsFrameUnmarked(WJson::toText(*value), false));
        } else if (value->is_structured()) {
            for (Json& element : *value)
                pending.push_back(&element);
        }
    }
}

// Sets marked only when the second parse was needed. A message that parses at once may contain a
// real U+FFFF, which was never doubled, so undoing marks there could damage it.
Json wsFrameParse(const QString& message, bool& marked)
{
    marked = false;
    try {
        return WJson::parse(message);
    } catch (const WJsonDecodeError&) {
        const std::optional<QString> rewritten = wsFrameMarked(message);
        // Nothing was marked, so the message is broken in some other way and the first parse error
        // goes on to the caller.
        if (!rewritten)
            throw;
        marked = true;
        return WJson::parse(*rewritten);
    }
}

} // namespace

// A single mark is enough: "costs $5" counts as a formula and is kept whole.
bool WsFrames::containsFormula(const QString& text)
{
    for (const char* mark : { "$", "\\(", "\\)", "\\[", "\\]" }) {
        if (text.contains(QLatin1String(mark)))
            return true;
    }
    return false;
}

bool WsFrames::containsCode(const QString& text)
{
    return text.contains(QLatin1Char('`'));
}

// Looks for a literal backslash followed by "u" in the decoded text, as a doubly escaped character
// leaves behind; an emoji that is already decoded does not match.
bool WsFrames::containsEmoji(const QString& text)
{
    return text.contains(QLatin1String("\\u"));
}

// A missing value gives an empty text, and anything but a string goes through its text form.
QString WsFrames::textOf(const Json& data)
{
    const Json* value = WJson::find(data, "data");
    if (!value)
        return {};
    return value->is_string() ? WJson::toText(*value) : WJson::textForm(*value);
}

// A message that is not a JSON object gives none, while an object with a bad status, or without
// the data it needs, throws. A negative status needs no data and leaves the text empty.
std::optional<WsFrames::Frame> WsFrames::read(const QString& message)
{
    bool marked = false;
    Frame frame { wsFrameParse(message, marked), {} };
    const Json& json = frame.json;
    if (!json.is_object())
        return std::nullopt;
    const auto status = json.find("status");
    if (status == json.end() || !status->is_number())
        wsFrameMalformed("the frame's status is not a number");
    if (status->get<double>() >= 0) {
        const auto data = json.find("data");
        if (data == json.end() || !data->is_object())
            wsFrameMalformed("the frame has no data");
        frame.text = textOf(*data);
    }
    if (marked) {
        // The text must already have been taken from the JSON here: the next step replaces each
        // half there with U+FFFD, after which the exact units are lost.
        frame.text = wsFrameUnmarked(frame.text, true);
        wsFrameUnmarkValues(frame.json);
    }
    return frame;
}

// Only data frames with plain text are split; formulas, code and escapes stay whole, as a part of
// one could not be displayed properly. The negative status is tested first because such a frame
// may have no data to look up.
bool WsFrames::isSplit(const Frame& frame)
{
    if (frame.json.at("status").get<double>() < 0)
        return false;
    const Json* type = WJson::find(frame.json.at("data"), "type");
    if (!type || *type != "data")
        return false;
    return !containsFormula(frame.text) && !containsCode(frame.text) && !containsEmoji(frame.text);
}

// Counts UTF-16 units, with a run of spaces as one piece: "a  b" gives 1 at 0, 2 at 1 and 1 at 3.
// At or past the end the result is 0, which a loop must treat as its stop.
qsizetype WsFrames::pieceLength(const QString& text, qsizetype from)
{
    if (from >= text.size())
        return 0;
    if (text[from] != QLatin1Char(' '))
        return 1;
    qsizetype end = from + 1;
    while (end < text.size() && text[end] == QLatin1Char(' '))
        ++end;
    return end - from;
}

// The status of -1 makes this look like a server error, which needs no data object.
WsFrames::Json WsFrames::errorFrame(const QString& message)
{
    return { { "status", -1 }, { "msg", WJson::toStdString(message) } };
}

// The stamp travels as the status. A negative stamp looks like an error by its sign alone, so a
// reader has to compare the status with the stamp before treating the frame as a failure.
WsFrames::Json WsFrames::endFrame(qint64 stamp)
{
    return { { "status", stamp }, { "msg", "done" } };
}
