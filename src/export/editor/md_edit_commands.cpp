/*
 * Works out the single edit a toolbar command makes, without changing the text it is given. plan
 * orders and clamps the selection, then picks a helper by command name. Headings, lists and quotes
 * cut out the touched lines, note a marker change for those that need one, and let mdecApplyLines
 * join them and carry the selection over. Bold, italic and underline remove a pair of marks they
 * find or add a new one. The returned selection counts in the text after the edit.
 */
#include "export/editor/md_edit_commands.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

// A newline at pos still belongs to the line it ends, so the search begins one before it: in
// "ab\ncd" position 2 gives 0 and position 3 gives 3. Position 0 is answered early because Qt
// takes a search start of -1 as the last character.
int mdecLineStart(const QString& text, int pos)
{
    return pos <= 0 ? 0 : int(text.lastIndexOf(QLatin1Char('\n'), pos - 1)) + 1;
}

int mdecLineEnd(const QString& text, int pos)
{
    const qsizetype at = text.indexOf(QLatin1Char('\n'), pos);
    return at < 0 ? int(text.size()) : int(at);
}

// Within one line: [at, at + oldLen) becomes `insert`.
struct MdecLineChange {
    int at = 0;
    int oldLen = 0;
    QString insert;
};

// The whole lines the selection touches; a selection that ends at the start of a line leaves
// that line out.
struct MdecLines {
    int start = 0;
    int end = 0;
    QStringList lines;
};

MdecLines mdecLinesOf(const QString& text, int s, int e)
{
    int last = e;
    if (e > s && text.at(e - 1) == QLatin1Char('\n'))
        last = e - 1;
    MdecLines block;
    block.start = mdecLineStart(text, s);
    block.end = mdecLineEnd(text, std::max(last, s));
    block.lines = text.mid(block.start, block.end - block.start).split(QLatin1Char('\n'));
    return block;
}

// The lines a line command acts on: every line of a one-line selection, else the non-blank ones.
std::vector<bool> mdecTargets(const MdecLines& block)
{
    // A lone blank line stays a target, so a marker can be started on an empty line. Several lines
    // that are all blank give no target, and the command then makes no edit.
    std::vector<bool> targets(block.lines.size(), true);
    if (block.lines.size() > 1) {
        for (int i = 0; i < block.lines.size(); ++i)
            targets[i] = !block.lines.at(i).trimmed().isEmpty();
    }
    return targets;
}

// Needs one entry in changes for each line of the block. The selection is mapped while the lines
// are joined: a caret at 1 in "ab" moves to 4 when "## " goes in front, still between the two
// letters.
std::optional<MdEdit> mdecApplyLines(
    const MdecLines& block, int s, int e, const std::vector<std::optional<MdecLineChange>>& changes)
{
    if (std::none_of(changes.begin(), changes.end(), [](const auto& change) { return change.has_value(); }))
        return std::nullopt;
    QString out;
    int oldLineStart = block.start;
    int newLineStart = block.start;
    std::optional<int> newS;
    std::optional<int> newE;
    for (int i = 0; i < block.lines.size(); ++i) {
        const QString& line = block.lines.at(i);
        QString newLine = line;
        const std::optional<MdecLineChange>& change = changes.at(i);
        if (change)
            newLine.replace(change->at, change->oldLen, change->insert);
        const auto map = [&](int pos) {
            if (pos < oldLineStart || pos > oldLineStart + line.size())
                return -1;
            int offset = pos - oldLineStart;
            if (change && offset >= change->at) {
                // A position inside the old marker lands after the new one: in "# Title" made
                // level 2, a caret at 1 goes to 3, just before the T.
                if (offset < change->at + change->oldLen)
                    offset = change->at + int(change->insert.size());
                else
                    offset += int(change->insert.size()) - change->oldLen;
            }
            return newLineStart + offset;
        };
        if (const int mapped = map(s); mapped >= 0 && !newS)
            newS = mapped;
        if (const int mapped = map(e); mapped >= 0)
            newE = mapped;
        if (i > 0)
            out += QLatin1Char('\n');
        out += newLine;
        oldLineStart += int(line.size()) + 1;
        newLineStart += int(newLine.size()) + 1;
    }
    // A selection end past the lines (at the start of the next one) moves with them.
    const int delta = int(out.size()) - (block.end - block.start);
    // For "a\nb" with [0, 2) made level 2, the block grows from "a" to "## a" and delta is 3, so
    // the end moves from 2 to 5, again the start of "b".
    const int start = newS.value_or(s > block.end ? s + delta : s);
    const int end = newE && e <= block.end ? *newE : (e > block.end ? e + delta : newE.value_or(e));
    return MdEdit { block.start, block.end, out, std::min(start, end), std::max(start, end) };
}

// Setting the level a line already has changes nothing, so this command does not take headings
// away. "#tag" has no blank after the # and counts as text, giving "## #tag" at level 2.
std::optional<MdEdit> mdecHeading(const QString& text, int s, int e, int level)
{
    static const QRegularExpression marker(QStringLiteral("^#{1,6}(?:[ \\t]+|$)"));
    const MdecLines block = mdecLinesOf(text, s, e);
    const std::vector<bool> targets = mdecTargets(block);
    const QString wanted = QString(level, QLatin1Char('#')) + QLatin1Char(' ');
    std::vector<std::optional<MdecLineChange>> changes(block.lines.size());
    for (int i = 0; i < block.lines.size(); ++i) {
        if (!targets[i])
            continue;
        const QRegularExpressionMatch match = marker.match(block.lines.at(i));
        const int oldLen = match.hasMatch() ? int(match.capturedLength()) : 0;
        if (block.lines.at(i).left(oldLen) != wanted)
            changes[i] = MdecLineChange { 0, oldLen, wanted };
    }
    return mdecApplyLines(block, s, e, changes);
}

int mdecIndent(const QString& line)
{
    int n = 0;
    while (n < line.size() && (line.at(n) == QLatin1Char(' ') || line.at(n) == QLatin1Char('\t')))
        ++n;
    return n;
}

// Bullets and numbers replace each other; when every line already has the asked kind, the
// markers go.
std::optional<MdEdit> mdecList(const QString& text, int s, int e, bool numbered)
{
    static const QRegularExpression bullet(QStringLiteral("^([ \\t]*)([-*+][ \\t]+)"));
    static const QRegularExpression number(QStringLiteral("^([ \\t]*)(\\d+[.)][ \\t]+)"));
    const MdecLines block = mdecLinesOf(text, s, e);
    const std::vector<bool> targets = mdecTargets(block);
    const QRegularExpression& own = numbered ? number : bullet;
    bool all = true;
    for (int i = 0; i < block.lines.size(); ++i) {
        if (targets[i] && !own.match(block.lines.at(i)).hasMatch())
            all = false;
    }
    std::vector<std::optional<MdecLineChange>> changes(block.lines.size());
    // Numbers start at 1 and pass over blank lines, so "a", a blank line and "b" become "1. a",
    // the blank line and "2. b".
    int count = 1;
    for (int i = 0; i < block.lines.size(); ++i) {
        if (!targets[i])
            continue;
        const QString& line = block.lines.at(i);
        QRegularExpressionMatch match = own.match(line);
        if (all) {
            changes[i] = MdecLineChange { int(match.capturedLength(1)), int(match.capturedLength(2)), QString() };
            continue;
        }
        // Finding the other kind's marker lets it be replaced: "  - x" gives indent 2 and oldLen 2
        // and becomes "  1. x", not "  1. - x".
        if (!match.hasMatch())
            match = (numbered ? bullet : number).match(line);
        const int indent = match.hasMatch() ? int(match.capturedLength(1)) : mdecIndent(line);
        const int oldLen = match.hasMatch() ? int(match.capturedLength(2)) : 0;
        const QString wanted = numbered ? QStringLiteral("%1. ").arg(count++) : QStringLiteral("- ");
        if (line.mid(indent, oldLen) != wanted)
            changes[i] = MdecLineChange { indent, oldLen, wanted };
    }
    return mdecApplyLines(block, s, e, changes);
}

// Removal takes off one level at a time: ">> a" becomes "> a". In a mixed selection the quoted
// lines stay as they are and the other non-blank ones gain a marker, so the next press finds them
// all quoted and removes it.
std::optional<MdEdit> mdecQuote(const QString& text, int s, int e)
{
    static const QRegularExpression marker(QStringLiteral("^>[ \\t]?"));
    const MdecLines block = mdecLinesOf(text, s, e);
    const std::vector<bool> targets = mdecTargets(block);
    bool all = true;
    for (int i = 0; i < block.lines.size(); ++i) {
        if (targets[i] && !block.lines.at(i).startsWith(QLatin1Char('>')))
            all = false;
    }
    std::vector<std::optional<MdecLineChange>> changes(block.lines.size());
    for (int i = 0; i < block.lines.size(); ++i) {
        if (!targets[i])
            continue;
        if (all)
            changes[i] = MdecLineChange { 0, int(marker.match(block.lines.at(i)).capturedLength()), QString() };
        else if (!block.lines.at(i).startsWith(QLatin1Char('>')))
            changes[i] = MdecLineChange { 0, 0, QStringLiteral("> ") };
    }
    return mdecApplyLines(block, s, e, changes);
}

int mdecRunBefore(const QString& text, int pos)
{
    int n = 0;
    while (pos - n - 1 >= 0 && text.at(pos - n - 1) == QLatin1Char('*'))
        ++n;
    return n;
}

int mdecRunAfter(const QString& text, int pos)
{
    int n = 0;
    while (pos + n < text.size() && text.at(pos + n) == QLatin1Char('*'))
        ++n;
    return n;
}

// Whether runs of n and m asterisks around a span make it bold (width 2) or italic (width 1):
// "***" is both.
bool mdecStarPair(int n, int m, int width)
{
    return width == 2 ? n >= 2 && m >= 2 : n % 2 == 1 && m % 2 == 1;
}

struct MdecRun {
    int pos = 0;
    int len = 0;
};

std::optional<MdEdit> mdecStars(const QString& text, int s, int e, int width)
{
    const QString mark(width, QLatin1Char('*'));
    if (s < e) {
        const QString selected = text.mid(s, e - s);
        // Marks just outside the selection are tried first. For "***ab***" with "ab" selected,
        // bold replaces [1, 7) and leaves "*ab*", so the italic stays.
        if (mdecStarPair(mdecRunBefore(text, s), mdecRunAfter(text, e), width))
            return MdEdit { s - width, e + width, selected, s - width, e - width };
        const int lead = mdecRunAfter(selected, 0);
        const int trail = mdecRunBefore(selected, int(selected.size()));
        // In a selection of nothing but asterisks one run would count as both ends. Requiring lead
        // to be shorter than the selection leaves text between two separate runs.
        if (lead < selected.size() && mdecStarPair(lead, trail, width))
            return MdEdit { s, e, selected.mid(width, selected.size() - 2 * width), s, e - 2 * width };
        return MdEdit { s, e, mark + selected + mark, s + width, e + width };
    }
    // A caret: the pair around it on its line goes; without one, an empty pair is typed.
    const int lineStart = mdecLineStart(text, s);
    const int lineEnd = mdecLineEnd(text, s);
    std::vector<MdecRun> runs;
    for (int i = lineStart; i < lineEnd;) {
        if (text.at(i) != QLatin1Char('*')) {
            ++i;
            continue;
        }
        const int len = mdecRunAfter(text, i);
        // In "* item" the asterisk is a bullet; taken as an italic mark it could pair with a later
        // one on the line.
        const bool listMarker = text.mid(lineStart, i - lineStart).trimmed().isEmpty() && len == 1 && i + 1 < lineEnd
            && text.at(i + 1).isSpace();
        if (!listMarker && mdecStarPair(len, len, width))
            runs.push_back({ i, len });
        i += len;
    }
    int before = 0;
    std::optional<MdecRun> open;
    std::optional<MdecRun> close;
    // Runs that end by the caret are counted, and an odd count means the last one is still open.
    // In "a **b** c" with the caret at 5, the runs at 2 and 5 become open and close, [2, 7) is
    // replaced by "b" and the caret goes to 3.
    for (const MdecRun& run : runs) {
        if (run.pos + run.len <= s) {
            ++before;
            open = run;
        } else if (run.pos >= s && !close) {
            close = run;
        }
    }
    if (before % 2 == 1 && open && close) {
        const int openEnd = open->pos + open->len;
        return MdEdit { openEnd - width, close->pos + width, text.mid(openEnd, close->pos - openEnd), s - width,
            s - width };
    }
    return MdEdit { s, s, mark + mark, s + width, s + width };
}

std::optional<MdEdit> mdecUnderline(const QString& text, int s, int e)
{
    static const QString open = QStringLiteral("<u>");
    static const QString close = QStringLiteral("</u>");
    const int o = int(open.size());
    const int c = int(close.size());
    if (s < e) {
        const QString selected = text.mid(s, e - s);
        if (s >= o && QStringView(text).mid(s - o, o) == open && QStringView(text).mid(e, c) == close)
            return MdEdit { s - o, e + c, selected, s - o, e - o };
        if (selected.size() >= o + c && selected.startsWith(open) && selected.endsWith(close))
            return MdEdit { s, e, selected.mid(o, selected.size() - o - c), s, e - o - c };
        return MdEdit { s, e, open + selected + close, s + o, e + o };
    }
    const int lineStart = mdecLineStart(text, s);
    const int lineEnd = mdecLineEnd(text, s);
    // Searching back from s - o accepts only a tag that ends at the caret or before it. The line
    // test also keeps that start from going negative, which Qt would count from the end of the
    // text.
    const int start = s - o >= lineStart ? int(text.lastIndexOf(open, s - o)) : -1;
    if (start >= lineStart) {
        const int closedBefore = int(text.indexOf(close, start + o));
        const int end = int(text.indexOf(close, s));
        // A closing tag between the opening one and the caret means the caret is outside the span.
        // When the text is just "ab" in underline tags and the caret is at 4, start is 0 and end
        // 5, so [0, 9) becomes "ab" with the caret at 1.
        if (!(closedBefore >= 0 && closedBefore < s) && end >= 0 && end + c <= lineEnd)
            return MdEdit { start, end + c, text.mid(start + o, end - start - o), s - o, s - o };
    }
    return MdEdit { s, s, open + close, s + o, s + o };
}

} // namespace

namespace MdEditCommands {

std::optional<MdEdit> plan(const QString& method, const QString& text, int selStart, int selEnd, const QVariantMap& payload)
{
    // The helpers index the text directly and count on 0 <= s <= e <= size, which the two clamps
    // give even for a reversed selection or one past the end.
    const int s = std::clamp(std::min(selStart, selEnd), 0, int(text.size()));
    const int e = std::clamp(std::max(selStart, selEnd), 0, int(text.size()));
    if (method == QLatin1String("insertH2"))
        return mdecHeading(text, s, e, 2);
    if (method == QLatin1String("insertH4"))
        return mdecHeading(text, s, e, 4);
    if (method == QLatin1String("insertBold"))
        return mdecStars(text, s, e, 2);
    if (method == QLatin1String("insertItalic"))
        return mdecStars(text, s, e, 1);
    if (method == QLatin1String("insertUnderline"))
        return mdecUnderline(text, s, e);
    if (method == QLatin1String("insertBullet"))
        return mdecList(text, s, e, false);
    if (method == QLatin1String("insertNumber"))
        return mdecList(text, s, e, true);
    if (method == QLatin1String("insertQuote"))
        return mdecQuote(text, s, e);
    if (method == QLatin1String("insertText")) {
        // A payload without content gives an empty string, so the selected text is then simply
        // deleted.
        const QString content = payload.value(QStringLiteral("content")).toString();
        const int caret = s + int(content.size());
        return MdEdit { s, e, content, caret, caret };
    }
    return std::nullopt;
}

// Works on a copy and leaves the selection to the caller. MdPlainEditor makes the same replacement
// through its own text cursor.
QString applied(const QString& text, const MdEdit& edit)
{
    QString out = text;
    out.replace(edit.from, edit.to - edit.from, edit.replacement);
    return out;
}

} // namespace MdEditCommands
