#pragma once

#include "data/models/notebook_model.h"
#include "kit/theme/w_color.h"
#include "kit/theme/w_text_style.h"

#include <QMarginsF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

// The small stateless views the source views share. Each is rebuilt from its parameters.

// A one-line text field in the sheets' look: rounded, on the theme's field fill.
QLineEdit* SourceTextField(const QString& text, const QString& placeholder, QWidget* parent = nullptr);

// A section heading in "titleLargeHighlight2" filled with the theme's first gradient.
QWidget* SourceTitle(const QString& text, QWidget* parent = nullptr);

// The notebook's snippet under its heading, 12 h apart; `style` none is the theme's body style.
QWidget* SourceSnippet(
    bool selectable, const QString& text, std::optional<WTextStyle> style = std::nullopt, QWidget* parent = nullptr);

// How the hashtag row is made up, apart from drawing.
struct HashTagsLook {
    enum class Add { none, text, plus };
    QStringList tags;
    Add add = Add::none;
    WTextStyle style;
    static HashTagsLook resolve(bool showAdd, const NotebookModel& notebook);
};

// The notebook's hashtags in a wrapping row, each opening the hashtag page, and (when offered
// and fewer than 10) the add control.
class HashTags : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTags = 10;
    HashTags(bool showAdd, NotebookModel notebook, QWidget* parent = nullptr);
    const HashTagsLook& look() const { return m_look; }
    // The tag items and the add control (last when shown), in order.
    QList<QWidget*> items() const { return m_items; }

private:
    NotebookModel m_notebook;
    HashTagsLook m_look;
    QList<QWidget*> m_items;
};

// One tappable suggestion tile: at most 206 w wide, at least 64 h high, two lines at most.
class TQuickOption : public QWidget {
    Q_OBJECT
public:
    TQuickOption(QString text, std::function<void()> onTap, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    // The text as drawn at the tile's width (cut with an ellipsis after two lines).
    QStringList shownLines() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesFor(double textWidth) const;

    QString m_text;
};

// A row of suggestion tiles, 16 w apart, aligned to the bottom.
class TQuickOptionList : public QWidget {
    Q_OBJECT
public:
    TQuickOptionList(QStringList options, std::function<void(const QString&)> onTap, QMarginsF insets = {},
        QWidget* parent = nullptr);
    QList<TQuickOption*> tiles() const { return m_tiles; }

private:
    QList<TQuickOption*> m_tiles;
};

// The pill button that opens a source's details; none for `text` reads "common.view_more".
class ViewAllButton : public QWidget {
    Q_OBJECT
public:
    ViewAllButton(std::optional<QString> text, std::function<void()> onTap, QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
};

// A box that reports a left click released inside it.
class SourceTapArea : public QWidget {
    Q_OBJECT
public:
    SourceTapArea(std::function<void()> onTap, QWidget* parent = nullptr);
};

// Lays out children left to right, wrapping, with the given gaps.
class SourceFlow : public QWidget {
    Q_OBJECT
public:
    SourceFlow(double hGap, double vGap, QWidget* parent = nullptr);
    void add(QWidget* item);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return { 0, heightForWidth(width() > 0 ? width() : 400) }; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int place(int width, bool apply) const;

    double m_hGap;
    double m_vGap;
    QList<QWidget*> m_items;
};
