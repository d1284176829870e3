#pragma once

#include "data/models/note_content.h"
#include "kit/theme/w_color.h"
#include "kit/theme/w_text_style.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;
class TCheckbox;
class WUiAnimation;

// One to-do row: a check box lined up with the title's first line, then the title; a done
// title is struck through and faded.
class TodoItem : public QWidget {
    Q_OBJECT
public:
    struct Params {
        TodoModel item;
        std::function<void()> onToggle {};
        std::optional<WColor> color {}; // both colours of the check box
        double size = 18;
        bool selectable = false;
        std::optional<WTextStyle> textStyle {};
    };
    explicit TodoItem(Params params, QWidget* parent = nullptr);

    const TodoModel& item() const { return m_params.item; }
    // Shows another state of the item; a change of the done mark fades over 300 ms.
    void setItem(const TodoModel& item);

    // The style the title is drawn in, and its opacity (1, or 0.4 once done).
    WTextStyle titleStyle() const;
    double titleOpacity() const;
    // The tap on the box.
    void toggle();

    QLabel* titleLabel() const { return m_title; }
    TCheckbox* checkbox() const { return m_checkbox; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuildCheckbox();
    void applyTitleStyle();

    Params m_params;
    QWidget* m_box = nullptr;
    TCheckbox* m_checkbox = nullptr;
    QLabel* m_title = nullptr;
    WUiAnimation* m_fade = nullptr;
};

// The items of a to-do note, one row each, sized to its rows (the page scrolls). The boxes start
// where a Markdown list's item text starts for the same text size, so both kinds of list line up.
class TodoList : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QList<TodoModel> items;
        std::function<void(const TodoModel&, int)> onToggle {};
        std::optional<WColor> color {};
        bool selectable = false;
        std::optional<WTextStyle> textStyle {};
        std::optional<double> gap {}; // 4 scaled units when unset
    };
    explicit TodoList(Params params, QWidget* parent = nullptr);

    // New items: rows are kept where they exist, so a changed mark fades in place.
    void setItems(const QList<TodoModel>& items);
    int count() const { return int(m_rows.size()); }
    TodoItem* row(int index) const { return m_rows.value(index); }
    // The left inset of the rows: the list text inset of the items' text size.
    double inset() const;

private:
    TodoItem* makeRow(int index);

    Params m_params;
    QVBoxLayout* m_layout = nullptr;
    QList<TodoItem*> m_rows;
};
