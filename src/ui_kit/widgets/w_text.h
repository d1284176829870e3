#pragma once

#include "ui_kit/widgets/w_text_layout.h"

#include <QStringList>
#include <QWidget>

#include <memory>

// A run of text in a style. Whatever the style leaves unset comes from the
// default text style in force (WDefaultTextStyle), then from the view's font
// and palette. Wraps at word boundaries, optionally limited to `maxLines`.
// The text is shaped once per content (text, style, font) and width: the layouts of the last
// few widths are kept for measuring and painting until the content changes (WTextLayout).
class WText : public QWidget {
    Q_OBJECT
public:
    explicit WText(QString text, WTextOptions options = {}, QWidget* parent = nullptr);
    ~WText() override;

    const QString& text() const { return m_layout.text(); }
    void setText(const QString& text);
    const WTextOptions& options() const { return m_layout.options(); }

    // The style drawn with: the default in force with this text's own style over it.
    WTextStyle effectiveStyle() const;
    QFont effectiveFont() const;
    QColor effectiveColor() const;
    double lineHeight() const;

    using Lines = WTextLayout::Lines;
    Lines linesAt(double width) const;
    // The text of each line as drawn at the current width, cut lines with their ellipsis.
    QStringList drawnLines() const;

    // How many times the text was laid out (shaped) since the widget was made.
    int layoutsMade() const { return m_layout.layoutsMade(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The style in force again; layouts go only when the font or the line height changed.
    void restyle();
    const WTextLayout::Style& resolved() const;
    const WTextLayout& layout() const;

    mutable WTextLayout m_layout;
    mutable std::unique_ptr<WTextLayout::Style> m_resolved;
};
