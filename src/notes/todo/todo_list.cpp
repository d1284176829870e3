/*
 * Draws to-do items as a column of rows and keeps the rows in step with the items. A tap runs from
 * the check box through the row's `toggle` to the list's `onToggle`, with the item and its index;
 * the stored item is not changed on the way, so the owner has to answer with `setItems`. That call
 * reuses rows by position and hands each its new item, which starts the fade if the done mark
 * changed. The animation's value, 0 for open and 1 for done, sets the title's opacity on every
 * tick.
 */
#include "notes/todo/todo_list.h"

#include "kit/theme/app_theme.h"
#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_ui_animation.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/w_style_utils.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kTodoFadeMs = 300;
constexpr double kTodoDoneOpacity = 0.4;

} // namespace

TodoItem::TodoItem(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_fade(new WUiAnimation(kTodoFadeMs, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(std::lround(8_w)));
    row->setAlignment(Qt::AlignTop);

    m_box = new QWidget(this);
    auto* boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setAlignment(Qt::AlignCenter);
    row->addWidget(m_box, 0, Qt::AlignTop);

    m_title = new QLabel(this);
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Text that looks like markup is shown as typed, not rendered.
    m_title->setTextFormat(Qt::PlainText);
    if (m_params.selectable)
        m_title->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    row->addWidget(m_title, 1);

    // Setting the value before the signal is connected puts a done item straight into its faded
    // state, with no animation when the row first appears.
    m_fade->setValue(m_params.item.isDone() ? 1 : 0);
    connect(m_fade, &WUiAnimation::ticked, this, [this] { applyTitleStyle(); });
    rebuildCheckbox();
    applyTitleStyle();
}

void TodoItem::setItem(const TodoModel& item)
{
    // The old mark has to be read before the item is overwritten, or no change would be seen and
    // the fade would not start.
    const bool wasDone = m_params.item.isDone();
    m_params.item = item;
    if (item.isDone() != wasDone) {
        if (item.isDone())
            m_fade->forward();
        else
            m_fade->reverse();
    }
    rebuildCheckbox();
    applyTitleStyle();
}

// Later sources win: the theme's style, then the caller's. The colour is filled in last if still
// unset, and `applyTitleStyle` relies on that when it dereferences it.
WTextStyle TodoItem::titleStyle() const
{
    WTextStyle style = AppTheme::instance().getTextTheme().mainbodyMedium;
    if (m_params.textStyle)
        style = style.merge(*m_params.textStyle);
    if (!style.color)
        style.color = AppTheme::instance().getColorTheme().text;
    if (m_params.item.isDone())
        style.decoration = WTextDecoration::lineThrough;
    return style;
}

double TodoItem::titleOpacity() const
{
    // Halfway through the fade the value 0.5 gives 1 - 0.6 * 0.5 = 0.7.
    return 1 - (1 - kTodoDoneOpacity) * m_fade->value();
}

void TodoItem::toggle()
{
    if (m_params.onToggle)
        m_params.onToggle();
}

void TodoItem::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyTitleStyle();
}

void TodoItem::rebuildCheckbox()
{
    delete m_checkbox;
    TCheckbox::Params box;
    box.value = m_params.item.isDone();
    box.size = m_params.size * WScreenUtil::instance().scaleWidth();
    box.onChanged = [this] { toggle(); };
    if (m_params.color) {
        box.activeColor = *m_params.color;
        box.inactiveBorderColor = *m_params.color;
    }
    m_checkbox = new TCheckbox(box, m_box);
    m_box->layout()->addWidget(m_checkbox);
    m_checkbox->show();
}

void TodoItem::applyTitleStyle()
{
    const WTextStyle style = titleStyle();
    QFont font = style.toFont();
    // The strike follows the item, not the animation, so it changes at once while the opacity is
    // still moving.
    font.setStrikeOut(m_params.item.isDone());
    m_title->setFont(font);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, style.color->withOpacity(titleOpacity()).toQColor());
    m_title->setPalette(palette);
    m_title->setText(m_params.item.title.value_or(QString()));
    // The box is as tall as the title's first line, so the two line up.
    const WTextStyle given = m_params.textStyle.value_or(WTextStyle {});
    // Only the caller's style counts here, not the theme's. A font size of 15 with height 1.5
    // gives 22.5, rounded up to 23 pixels.
    const double lineHeight = given.fontSize.value_or(16_sp) * given.height.value_or(1.5);
    m_box->setMinimumHeight(int(std::ceil(lineHeight)));
}

TodoList::TodoList(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(int(std::lround(inset())), 0, 0, 0);
    m_layout->setSpacing(int(std::lround(m_params.gap.value_or(4_h))));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setItems(m_params.items);
}

void TodoList::setItems(const QList<TodoModel>& items)
{
    m_params.items = items;
    // Surplus rows go from the end, and a deleted widget leaves the layout by itself. Going from 3
    // rows to 5 items updates rows 0 to 2 and makes rows 3 and 4.
    while (m_rows.size() > items.size())
        delete m_rows.takeLast();
    for (int i = 0; i < items.size(); ++i) {
        if (i < m_rows.size()) {
            m_rows[i]->setItem(items[i]);
            continue;
        }
        TodoItem* row = makeRow(i);
        m_rows.append(row);
        m_layout->addWidget(row);
    }
}

double TodoList::inset() const
{
    WTextStyle style = AppTheme::instance().getTextTheme().mainbodyMedium;
    if (m_params.textStyle)
        style = style.merge(*m_params.textStyle);
    return WStyleUtils::listTextInset(style.fontSize.value_or(16_sp));
}

TodoItem* TodoList::makeRow(int index)
{
    TodoItem::Params row;
    row.item = m_params.items[index];
    row.color = m_params.color;
    row.selectable = m_params.selectable;
    row.textStyle = m_params.textStyle;
    // The item is looked up at the time of the tap, so a reused row reports what now stands at its
    // index; the bounds check covers a list that has since become shorter.
    row.onToggle = [this, index] {
        if (m_params.onToggle && index < m_params.items.size())
            m_params.onToggle(m_params.items[index], index);
    };
    return new TodoItem(row, this);
}
