#pragma once

#include "kit/theme/w_text_style.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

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

// A run of text in a style. Whatever the style leaves unset comes from the
// default text style in force (WDefaultTextStyle), then from the view's font
// and palette. Wraps at word boundaries, optionally limited to `maxLines`.
// The text is shaped once per content (text, style, font) and width: the layouts of the last
// few widths are kept for measuring and painting until the content changes.
class WText : public QWidget {
    Q_OBJECT
public:
    explicit WText(QString text, WTextOptions options = {}, QWidget* parent = nullptr);
    ~WText() override;

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    const WTextOptions& options() const { return m_options; }

    // The style drawn with: the default in force with this text's own style over it.
    WTextStyle effectiveStyle() const;
    QFont effectiveFont() const;
    QColor effectiveColor() const;
    double lineHeight() const;

    struct Lines {
        int count = 0; // lines shown
        bool truncated = false; // text left out past the last line shown
    };
    Lines linesAt(double width) const;
    // The text of each line as drawn at the current width, cut lines with their ellipsis.
    QStringList drawnLines() const;

    // How many times the text was laid out (shaped) since the widget was made.
    int layoutsMade() const { return m_layoutsMade; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Resolved;
    struct Shaped;
    void textChanged();
    // The style in force again; layouts go only when the font or the line height changed.
    void restyle();
    const Resolved& resolved() const;
    // The text laid out at `width` (wrapped and cut as the options say), from the cache.
    const Shaped& shapedAt(double width) const;

    QString m_text;
    QString m_laidOut; // m_text with line breaks as the layout wants them
    WTextOptions m_options;
    mutable std::unique_ptr<Resolved> m_resolved;
    mutable std::vector<std::unique_ptr<Shaped>> m_shaped; // most recently used last
    mutable std::optional<int> m_naturalWidth;
    mutable int m_layoutsMade = 0;
};
