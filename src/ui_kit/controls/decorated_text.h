#pragma once

#include "kit/theme/w_text_style.h"
#include "kit/theme/w_theme_parts.h"
#include "ui_kit/widgets/w_text_layout.h"

#include <QList>
#include <QWidget>

#include <memory>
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
// (any case, left to right, never overlapping) drawn in the highlight style. Shaped once per
// content and width (WHighlightLayout): the layouts of the last few widths are kept for measuring
// and painting.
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
    ~HighlightText() override;

    // Start and length of each highlighted run; none for an empty term.
    static QList<std::pair<int, int>> matches(const QString& text, const QString& term)
    {
        return WHighlightLayout::matches(text, term);
    }

    // How many times the text was laid out (shaped) since the widget was made.
    int layoutsMade() const { return m_layout.layoutsMade(); }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    const WHighlightLayout::Style& resolved() const;
    const WHighlightLayout& layout() const;
    // The style in force again; layouts go only when it changed.
    void restyle();

    Params m_params;
    mutable WHighlightLayout m_layout;
    mutable std::unique_ptr<WHighlightLayout::Style> m_resolved;
};
