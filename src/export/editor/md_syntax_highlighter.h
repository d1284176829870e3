#pragma once

#include "kit/theme/w_color.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

// The colours and base size the Markdown editor paints with, from its "light" or "dark" theme.
struct MdEditorPalette {
    WColor text;
    WColor background;
    WColor marker; // the Markdown signs, dimmed
    WColor accent; // list markers
    WColor quote;
    WColor code;
    double fontSize = 16;
    bool operator==(const MdEditorPalette&) const = default;

    static MdEditorPalette of(bool dark);
};

// Styles the Markdown source in place: headings larger by level, bold, italic and <u> spans,
// list markers, quotes and fenced code, with the signs themselves dimmed. The text is never
// changed, only drawn.
class MdSyntaxHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    MdSyntaxHighlighter(QTextDocument* document, MdEditorPalette palette);

    const MdEditorPalette& palette() const { return m_palette; }
    // Heading level 1 to 6 to its size factor over the body size.
    static double headingScale(int level);

protected:
    void highlightBlock(const QString& text) override;

private:
    void highlightInline(const QString& text, int from, const QTextCharFormat& base);

    MdEditorPalette m_palette;
};
