#pragma once

#include "kit/theme/w_text_style.h"

#include <QStringList>
#include <QWidget>

#include <optional>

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
class WText : public QWidget {
    Q_OBJECT
public:
    explicit WText(QString text, WTextOptions options = {}, QWidget* parent = nullptr);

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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void textChanged();

    QString m_text;
    QString m_laidOut; // m_text with line breaks as the layout wants them
    WTextOptions m_options;
};
