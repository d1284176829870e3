#pragma once

#include "kit/theme/w_text_style.h"
#include "kit/theme/w_theme_parts.h"

#include <QList>
#include <QWidget>

#include <utility>

// One line of text filled with a linear gradient laid over the text's own box.
class GradientText : public QWidget {
    Q_OBJECT
public:
    GradientText(
        const QString& text, const WTextStyle& style, const WLinearGradient& gradient, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    WTextStyle m_style;
    WLinearGradient m_gradient;
};

// Left-aligned text of at most `maxLines` lines with an ellipsis, every occurrence of `term`
// (any case, left to right, never overlapping) drawn in the highlight style.
class HighlightText : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString term;
        QString text;
        int maxLines = 1;
        WTextStyle textStyle {};
        WTextStyle highlightStyle {};
    };
    explicit HighlightText(Params params, QWidget* parent = nullptr);

    // Start and length of each highlighted run; none for an empty term.
    static QList<std::pair<int, int>> matches(const QString& text, const QString& term);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int layOut(int width, QPainter* painter) const;

    Params m_params;
};
