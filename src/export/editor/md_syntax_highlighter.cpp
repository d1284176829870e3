/*
 * Styles Markdown source one block at a time, using colours derived from the app theme.
 * QSyntaxHighlighter calls highlightBlock for a line. Fenced code is settled first, through the
 * state left by the previous block, and ends the work there. Other lines get a heading or quote
 * format over the full line, then a list marker, and the rest goes to highlightInline. Later
 * formats overwrite earlier ones, so the order of the calls decides what is seen.
 */
#include "export/editor/md_syntax_highlighter.h"

#include "kit/theme/app_theme.h"

#include <QRegularExpression>

namespace {

// Block states: inside a fenced code block, or not.
constexpr int kMdhPlain = 0;
// Carried from block to block; the first block sees -1 as its previous state, which counts as
// outside a fence.
constexpr int kMdhFence = 1;

QTextCharFormat mdhFormat(const WColor& color)
{
    QTextCharFormat format;
    format.setForeground(color.toQColor());
    return format;
}

} // namespace

// Before the theme is initialized, fixed colours stand in for it. The marker, quote and code
// colours are the text colour at 40, 60 and 80 percent, so they follow it in both themes. The font
// size is not touched here and keeps its default of 16.
MdEditorPalette MdEditorPalette::of(bool dark)
{
    MdEditorPalette palette;
    const AppTheme& theme = AppTheme::instance();
    if (theme.isInitialized()) {
        const WColorTheme& colors = (dark ? theme.darkTheme() : theme.lightTheme())->colorTheme();
        palette.text = colors.text;
        palette.background = colors.background;
        palette.accent = colors.primary;
    } else {
        palette.text = dark ? WColor(0xFFFFFFFF) : WColor(0xFF000000);
        palette.background = dark ? WColor(0xFF000000) : WColor(0xFFFFFFFF);
        palette.accent = dark ? WColor(0xFFE4AF0A) : WColor(0xFFEBA907);
    }
    palette.marker = palette.text.withOpacity(0.4);
    palette.quote = palette.text.withOpacity(0.6);
    palette.code = palette.text.withOpacity(0.8);
    return palette;
}

MdSyntaxHighlighter::MdSyntaxHighlighter(QTextDocument* document, MdEditorPalette palette)
    : QSyntaxHighlighter(document)
    , m_palette(palette)
{ }

double MdSyntaxHighlighter::headingScale(int level)
{
    static constexpr double scales[] = { 1.6, 1.4, 1.25, 1.12, 1.05, 1.0 };
    // Levels out of range are clamped before indexing: 0 gives 1.6 and 9 gives 1.0. A level 2
    // heading at size 16 is drawn at 16 * 1.4 = 22.4.
    return scales[std::clamp(level, 1, 6) - 1];
}

void MdSyntaxHighlighter::highlightBlock(const QString& text)
{
    static const QRegularExpression fence(QStringLiteral("^ {0,3}(```|~~~)"));
    // Blanks or the line's end must follow the signs, so "#tag" is no heading, and neither is a
    // run of seven signs.
    static const QRegularExpression heading(QStringLiteral("^(#{1,6})([ \\t]+|$)"));
    static const QRegularExpression listMarker(QStringLiteral("^[ \\t]*([-*+]|\\d+[.)])[ \\t]+"));
    static const QRegularExpression quote(QStringLiteral("^>[ \\t]?"));

    const bool inFence = previousBlockState() == kMdhFence;
    const bool fenceLine = fence.match(text).hasMatch();
    if (inFence || fenceLine) {
        QTextCharFormat code = mdhFormat(m_palette.code);
        code.setFontFamilies({ QStringLiteral("monospace") });
        code.setFontFixedPitch(true);
        setFormat(0, int(text.size()), code);
        // A fence line flips the state and other lines keep it: the opening line (false, true) and
        // a code line (true, false) give kMdhFence, the closing line (true, true) gives kMdhPlain.
        // When a block's state changes, Qt highlights the next block again, so typing a fence
        // restyles the lines below it.
        setCurrentBlockState(inFence != fenceLine ? kMdhFence : kMdhPlain);
        return;
    }
    setCurrentBlockState(kMdhPlain);

    QTextCharFormat base;
    int from = 0;
    if (const QRegularExpressionMatch match = heading.match(text); match.hasMatch()) {
        base.setFontWeight(QFont::DemiBold);
        base.setFontPointSize(m_palette.fontSize * headingScale(int(match.capturedLength(1))));
        base.setForeground(m_palette.text.toQColor());
        setFormat(0, int(text.size()), base);
        QTextCharFormat sign = base;
        sign.setForeground(m_palette.marker.toQColor());
        // Painted over the full-line format, so only the signs are dimmed. For "## Title" this
        // covers 3 characters, and inline styling starts at 3.
        setFormat(0, int(match.capturedLength()), sign);
        from = int(match.capturedLength());
    } else if (const QRegularExpressionMatch match = quote.match(text); match.hasMatch()) {
        base.setForeground(m_palette.quote.toQColor());
        base.setFontItalic(true);
        setFormat(0, int(text.size()), base);
        setFormat(0, int(match.capturedLength()), mdhFormat(m_palette.marker));
        from = int(match.capturedLength());
    }
    if (const QRegularExpressionMatch match = listMarker.match(text, from); match.hasMatch()) {
        QTextCharFormat sign = base;
        sign.setForeground(m_palette.accent.toQColor());
        sign.setFontWeight(QFont::Bold);
        setFormat(int(match.capturedStart(1)), int(match.capturedLength(1)), sign);
        from = int(match.capturedEnd());
    }
    highlightInline(text, from, base);
}

void MdSyntaxHighlighter::highlightInline(const QString& text, int from, const QTextCharFormat& base)
{
    static const QRegularExpression bold(QStringLiteral("\\*\\*(?=\\S)(.+?)\\*\\*"));
    // The lookarounds keep the double signs of bold from being read as italic, and an opening sign
    // followed by a space, as in "2 * 3 * 4", does not count.
    static const QRegularExpression italic(QStringLiteral("(?<![*\\w])\\*(?=[^\\s*])(.+?)(?<![\\s*])\\*(?!\\*)"));
    static const QRegularExpression underline(QStringLiteral("<u>(.*?)</u>"));
    const auto span = [&](const QRegularExpression& pattern, const std::function<void(QTextCharFormat&)>& style) {
        for (auto it = pattern.globalMatch(text, from); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            // The format is read and written back one character at a time, since characters in a
            // span may already differ. This lets bold, italic and underline add up and keeps a
            // heading's size.
            for (int i = int(match.capturedStart(1)); i < match.capturedEnd(1); ++i) {
                QTextCharFormat inner = format(i);
                style(inner);
                setFormat(i, 1, inner);
            }
            // Signs start from the line's base format, so they keep a heading's size. In "**ab**"
            // the text is 2 to 4, and the signs are 0 to 2 and 4 to 6.
            QTextCharFormat sign = base;
            sign.setForeground(m_palette.marker.toQColor());
            setFormat(int(match.capturedStart()), int(match.capturedStart(1) - match.capturedStart()), sign);
            setFormat(int(match.capturedEnd(1)), int(match.capturedEnd() - match.capturedEnd(1)), sign);
        }
    };
    span(bold, [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); });
    span(italic, [](QTextCharFormat& f) { f.setFontItalic(true); });
    span(underline, [](QTextCharFormat& f) { f.setFontUnderline(true); });
}
