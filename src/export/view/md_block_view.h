#pragma once

#include "export/view/my_markdown_style.h"

#include <QList>
#include <QRectF>
#include <QScrollArea>
#include <QTextCursor>
#include <QWidget>

#include <functional>

class QTextBlock;
class QTextDocument;

// One top-level block of a Markdown view: its text document drawn with the decorations the
// formats ask for (list markers, task boxes, quote bars, code backgrounds, rules). Sizes to its
// text, never scrolls. Links act on a tap; with `selectable` the text can be selected and copied.
class MdBlockView : public QWidget {
    Q_OBJECT
public:
    // `naturalWidth`: lay the text out at its natural width (a table in a horizontal scroll area).
    MdBlockView(const MyMarkdownStyle& look, bool selectable, std::function<void(const QString&)> onTapLink,
        bool naturalWidth, QWidget* parent = nullptr);

    QTextDocument* document() const { return m_document; }
    // The text laid out at its natural width (tables) or at `width`; returns the height. The
    // heights at the last two widths asked are kept until the text changes, so that a parent
    // measuring at a width beside the one the view has (a scroll area trying it with and
    // without its bar) does not lay the text out again each time.
    int layoutHeight(int width) const;
    int naturalWidth() const;
    QString selectedText() const;
    // The task items' boxes as drawn, in this view's coordinates.
    QList<QRectF> taskBoxes() const;

    bool hasHeightForWidth() const override { return !m_naturalWidth; }
    int heightForWidth(int width) const override { return layoutHeight(width); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The blocks' layouts keep their shaped glyphs: the text is shaped once per content (and
    // width), not again on every paint.
    void keepShapes() const;
    void paintDecorations(QPainter& painter, const QRect& clip) const;
    int hitPosition(const QPointF& point) const;
    QRectF taskBoxOf(const QTextBlock& block) const;
    void copySelection() const;

    MyMarkdownStyle m_look;
    QTextDocument* m_document;
    bool m_selectable;
    bool m_naturalWidth;
    std::function<void(const QString&)> m_onTapLink;
    // Natural-width layouts are made once per content.
    mutable QSize m_naturalSize;
    // Width and height of the last two measurements, the latest first; width -1 when unset.
    mutable QPoint m_heights[2] = { QPoint(-1, 0), QPoint(-1, 0) };
    mutable bool m_shapesKept = false;
    QString m_pressedAnchor;
    QTextCursor m_selection;
    bool m_selecting = false;
};

// A table in its own horizontal scroll area: wide tables scroll sideways, the page keeps the
// vertical wheel.
class MdTableView : public QScrollArea {
    Q_OBJECT
public:
    MdTableView(MdBlockView* table, QWidget* parent = nullptr);

    MdBlockView* table() const { return m_table; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    MdBlockView* m_table;
};
