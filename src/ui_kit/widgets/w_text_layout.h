#pragma once

#include "kit/theme/w_text_style.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>
#include <QTextCharFormat>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QWidget;

enum class WTextAlign { start, end, left, right, center, justify };
// What shows of text that does not fit: cut off, cut at the end with "…", or cut in the middle
// with "…" so that both ends stay readable (addresses, paths).
enum class WTextOverflow { clip, ellipsis, ellipsisMiddle };

struct WTextOptions {
    std::optional<WTextStyle> style {};
    std::optional<int> maxLines {};
    WTextOverflow overflow = WTextOverflow::clip;
    WTextAlign textAlign = WTextAlign::start;
    bool softWrap = true;
};

// The kit's text engine, without a view: the text views draw through it, and so does a view that
// paints several texts itself (a card). Each line sits in the middle of a line box of the style's
// height; lines wrap at word boundaries, optionally limited to `maxLines` and cut as the options
// say. The text is shaped once per content (text, font) and width: the layouts of the last few
// widths are kept for measuring and painting until the content changes.
class WTextLayout {
public:
    // The style in force at `context`: the default text style there with `style` over it, the
    // context's font beneath and its palette's text colour where the style sets none.
    struct Style {
        WTextStyle style;
        QFont font;
        QColor color;
        double lineHeight = 0;
    };
    static Style resolve(const QWidget* context, const std::optional<WTextStyle>& style);

    explicit WTextLayout(WTextOptions options = {});
    ~WTextLayout();
    WTextLayout(WTextLayout&&) noexcept;
    WTextLayout& operator=(WTextLayout&&) noexcept;

    const QString& text() const { return m_text; }
    // Whether the text changed (and what was shaped went).
    bool setText(const QString& text);
    const WTextOptions& options() const { return m_options; }
    // Whether the font or line height changed (and what was shaped went).
    bool setFont(const QFont& font, double lineHeight);
    const QFont& font() const { return m_font; }
    double lineHeight() const { return m_lineHeight; }

    struct Lines {
        int count = 0; // lines shown
        bool truncated = false; // text left out past the last line shown
    };
    Lines linesAt(double width) const;
    int heightForWidth(int width) const;
    // The widest line with no wrapping and no line limit.
    int naturalWidth() const;
    // The text of each line as drawn at `width`, cut lines with their ellipsis.
    QStringList drawnLines(double width) const;
    // Draws the lines at `width` from the painter's origin in `color`.
    void paint(QPainter& painter, double width, const QColor& color, Qt::LayoutDirection direction) const;

    // How many times the text was laid out (shaped) since the layout was made.
    int layoutsMade() const { return m_layoutsMade; }

private:
    struct Shaped;
    const Shaped& shapedAt(double width) const;
    void forget();

    QString m_text;
    QString m_laidOut; // m_text with line breaks as the layout wants them
    WTextOptions m_options;
    QFont m_font;
    double m_lineHeight = 0;
    mutable std::vector<std::unique_ptr<Shaped>> m_shaped; // most recently used last
    mutable std::optional<int> m_naturalWidth;
    mutable int m_layoutsMade = 0;
};

// Left-aligned text of at most `maxLines` lines in the font's own line height, the last line cut
// with an ellipsis, every occurrence of `term` (any case, left to right, never overlapping) drawn
// in the highlight format. Shaped once per content and width, as WTextLayout is.
class WHighlightLayout {
public:
    // The styles in force at `context`: the default text style there with each style over it.
    struct Style {
        WTextStyle base;
        QFont font;
        QColor color;
        QTextCharFormat highlight;
    };
    static Style resolve(const QWidget* context, const WTextStyle& textStyle, const WTextStyle& highlightStyle);

    WHighlightLayout(QString term, QString text, int maxLines);
    ~WHighlightLayout();
    WHighlightLayout(WHighlightLayout&&) noexcept;
    WHighlightLayout& operator=(WHighlightLayout&&) noexcept;

    const QString& text() const { return m_text; }
    // Whether the font or the highlight changed (and what was shaped went).
    bool setStyle(const QFont& font, const QTextCharFormat& highlight);

    // Start and length of each highlighted run; none for an empty term.
    static QList<std::pair<int, int>> matches(const QString& text, const QString& term);

    int heightForWidth(int width) const;
    // The width the text asks for: its one-line width, or `widest` when it wraps there.
    int naturalWidth(int widest) const;
    // The text of each line as drawn at `width`, the last one with its ellipsis when cut.
    QStringList drawnLines(int width) const;
    // Draws the lines at `width` from the painter's origin, the text in `color`.
    void paint(QPainter& painter, int width, const QColor& color) const;

    int layoutsMade() const { return m_layoutsMade; }

private:
    struct Shaped;
    const Shaped& shapedAt(int width) const;

    QString m_term;
    QString m_text;
    int m_maxLines = 1;
    QFont m_font;
    QTextCharFormat m_highlight;
    mutable std::vector<std::unique_ptr<Shaped>> m_shaped; // most recently used last
    mutable std::optional<int> m_naturalWidth;
    mutable int m_layoutsMade = 0;
};
