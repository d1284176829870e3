/*
 * Opens a popup menu from a tapped anchor and reports the outcome. open() runs a coroutine that
 * first waits for the keyboard to go when a text field has focus, then builds a panel of rows,
 * pushes it as a popup route and waits for that route to close. Tapping a row closes the route
 * with the row's id, which arrives back in the coroutine and goes to onChanged; a close without an
 * id goes to onClose. Two flags shared across those waits keep a second tap from opening another
 * menu. TPopupMenu differs only in taking its style from the theme.
 */
#include "ui_kit/controls/w_popup_menu.h"

#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_paint_color.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kPopupRowHeight = 34;
constexpr double kPopupPanelPadding = 5;
constexpr double kPopupGlyphSize = 16; // the presenter's own glyph size

// Decides whose focus open() gives up and later restores. A null widget gives false.
bool popupIsTextField(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget);
}

// One row of the open menu: icon, title and, when selected, a checkmark.
class WPopupMenuRow : public QWidget {
public:
    // Item and style are read only during construction; the row keeps just the hover colour, the
    // hover text colour at 7 percent opacity, so neither reference has to outlive this call.
    WPopupMenuRow(const WPopupMenuItem& item, const WPopupMenuStyle& style, std::function<void()> onChoose)
        : m_hover(wWithOpacity(style.hoverTextColor, 0.07))
    {
        setFixedHeight(int(kPopupRowHeight));
        setCursor(Qt::PointingHandCursor);
        WTapTracker::attachButton(this, std::move(onChoose), QStringLiteral("WPopupMenu"));
        // Makes Qt repaint the row when the pointer enters or leaves, which paintEvent() needs
        // because it draws according to underMouse().
        setAttribute(Qt::WA_Hover);
        // Destructive entries ignore the text style's colour; others use it and fall back to the
        // hover text colour when it has none. Icon, title and checkmark share the result.
        const WColor color
            = item.isDestructive ? style.destructiveColor : style.textStyle.color.value_or(style.hoverTextColor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 10, 0);
        row->setSpacing(10);
        QWidget* icon = nullptr;
        // The icon is either a symbol name, drawn at 16 unless the item sets a size, or a function
        // that builds a widget. An empty function is skipped, since calling it would throw.
        if (const auto* glyph = std::get_if<QString>(&item.icon))
            icon = new WIcon(*glyph, item.iconSize.value_or(kPopupGlyphSize), color);
        else if (const auto* build = std::get_if<std::function<QWidget*()>>(&item.icon); build && *build)
            icon = WIconStyle::apply((*build)(), { .color = color });
        if (icon) {
            // The fixed box lines up titles whatever the icon's size: the title starts at 10 + 20
            // + 10 = 40. An entry without an icon gets no box, and its title starts at 10.
            auto* box = new QWidget;
            box->setFixedWidth(20);
            auto* boxLayout = new QHBoxLayout(box);
            boxLayout->setContentsMargins(0, 0, 0, 0);
            boxLayout->addWidget(icon, 0, Qt::AlignCenter);
            row->addWidget(box);
        }
        // The stretch of 1 gives the title the remaining width, which pushes the checkmark to the
        // right edge and makes a long title end in an ellipsis.
        row->addWidget(new WText(item.title,
                           { .style = style.textStyle.copyWith({ .color = color }),
                               .maxLines = 1,
                               .overflow = WTextOverflow::ellipsis,
                               .softWrap = false }),
            1, Qt::AlignVCenter);
        if (item.selected) {
            auto* check = new WIcon(QStringLiteral("checkmark"), 14, color);
            check->setObjectName(QStringLiteral("selectedMark"));
            row->addWidget(check);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!underMouse())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wPaintColor(m_hover));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }

private:
    WColor m_hover;
};

class WPopupMenuDivider : public QWidget {
public:
    explicit WPopupMenuDivider(WColor color)
        : m_color(color)
    {
        setFixedHeight(9);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(6, 4, width() - 12, 1), wPaintColor(m_color));
    }

private:
    WColor m_color;
};

// The rows' column: a click between or beside rows stays inside the menu.
class WPopupMenuColumn : public QWidget {
protected:
    // An accepted mouse event is not passed on to the parent widgets.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

// The open menu: the rows in a rounded, bordered and shadowed panel of the menu's width,
// scrolling past the maximum height.
QWidget* popupBuildPanel(const QList<WPopupMenuItem>& items, const WPopupMenuStyle& style, double width,
    std::optional<double> maxHeight, std::function<void(const QString&)> choose)
{
    auto* column = new WPopupMenuColumn;
    auto* layout = new QVBoxLayout(column);
    const int pad = int(kPopupPanelPadding);
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->setSpacing(0);
    for (const WPopupMenuItem& item : items) {
        if (item.isDivider()) {
            auto* divider = new WPopupMenuDivider(item.color.value_or(style.dividerColor));
            divider->setObjectName(QStringLiteral("popupDivider"));
            layout->addWidget(divider);
            continue;
        }
        // Copied for the closure, because `item` is a reference into the caller's list and the row
        // outlives this loop.
        const QString id = item.id;
        auto* row = new WPopupMenuRow(item, style, [choose, id] { choose(id); });
        row->setObjectName(QStringLiteral("popupRow:") + id);
        layout->addWidget(row);
    }
    QWidget* content = column;
    // Three rows and one divider come to 5 + 3 * 34 + 9 + 5 = 121. A maximum of 100 makes them
    // scroll in a view 100 high; a maximum of 121 or more leaves the column as it is.
    const int natural = column->sizeHint().height();
    // A missing, zero or negative maximum means no limit.
    if (maxHeight && *maxHeight > 0 && natural > *maxHeight) {
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area takes ownership of the column, and the panel then holds the scroll area
        // in its place.
        scroll->setWidget(column);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        scroll->setFixedHeight(int(*maxHeight));
        content = scroll;
    }
    auto* panel = new WContainer({ .child = content,
        .width = width,
        .radius = 10,
        .color = style.backgroundColor,
        .boxShadow = WShadowList { { WColor(0x33000000), QPointF(0, 0), 32, 0 } },
        .borderWidth = 1,
        .borderColor = style.borderColor });
    panel->setObjectName(QStringLiteral("popupMenuPanel"));
    return panel;
}

} // namespace

WPopupMenuItem WPopupMenuItem::make(const QString& id, const QString& title, Icon icon, bool selected)
{
    WPopupMenuItem item { .id = id, .title = title, .icon = std::move(icon), .selected = selected };
    // Only symbol names take this size. A builder sets the size of its own widget, and entries
    // created without make() fall back to the row's 16 when they give none.
    if (std::holds_alternative<QString>(item.icon))
        item.iconSize = 18_w;
    return item;
}

WPopupMenuItem WPopupMenuItem::deleteItem()
{
    return { .id = QStringLiteral("delete"),
        .title = wTr(Msg::commonDelete),
        .icon = QStringLiteral("trash"),
        .isDestructive = true };
}

// The icon is a builder, so each opening of the menu creates a new widget, at 16.5_w; the row
// still gives it the entry's colour.
WPopupMenuItem WPopupMenuItem::copy(std::optional<QString> title)
{
    return { .id = QStringLiteral("copy"),
        .title = title.value_or(wTr(Msg::commonCopy)),
        .icon = std::function<QWidget*()>([] { return new WIcon(QStringLiteral("square.on.square"), 16.5_w); }) };
}

// A caller can pass its own id, which lets one menu hold several edit entries that onChanged can
// tell apart.
WPopupMenuItem WPopupMenuItem::edit(std::optional<Icon> icon, std::optional<QString> id, std::optional<QString> title)
{
    return { .id = id.value_or(QStringLiteral("edit")),
        .title = title.value_or(wTr(Msg::commonEdit)),
        .icon = icon.value_or(Icon(QStringLiteral("pencil"))) };
}

// The id is "toggle" in both states, so the receiver has to know whether the item was pinned; only
// title and icon differ.
WPopupMenuItem WPopupMenuItem::toggle(bool pinned)
{
    return { .id = QStringLiteral("toggle"),
        .title = wTr(pinned ? Msg::commonRemoveFavorite : Msg::commonFavorite),
        .icon = pinned ? QStringLiteral("star.slash") : QStringLiteral("star") };
}

WPopupMenuItem WPopupMenuItem::exportItem(Icon icon, std::optional<QString> title)
{
    return { .id = QStringLiteral("export"), .title = title.value_or(wTr(Msg::commonExport)), .icon = std::move(icon) };
}

WPopupMenuItem WPopupMenuItem::add(std::optional<QString> title)
{
    return {
        .id = QStringLiteral("add"), .title = title.value_or(wTr(Msg::commonAdd)), .icon = QStringLiteral("plus")
    };
}

WPopupMenuItem WPopupMenuItem::folder(double iconSize)
{
    return { .id = QStringLiteral("folder"),
        .title = wTr(Msg::commonMoveToFolder),
        .icon = QStringLiteral("folder"),
        .iconSize = iconSize };
}

WPopupMenuItem WPopupMenuItem::share(std::optional<QString> title)
{
    return { .id = QStringLiteral("share"),
        .title = title.value_or(wTr(Msg::commonShare)),
        .icon = QStringLiteral("square.and.arrow.up") };
}

// Without a colour here, popupBuildPanel() uses the style's divider colour.
WPopupMenuItem WPopupMenuItem::divider(std::optional<WColor> color)
{
    return { .id = kDividerId, .title = QString(), .icon = {}, .color = color };
}

WPopupMenu::WPopupMenu(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    QWidget* anchor = m_params.child;
    // With no child given, an ellipsis icon serves as the anchor.
    if (!anchor) {
        const double side = m_params.iconSize.value_or(20_w);
        anchor = new WIcon(QStringLiteral("ellipsis.circle"), side, m_params.iconColor);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_params.asIconButton) {
        // `size` counts only in this form, where it fixes both the button and this view; iconSize
        // sizes the default icon in either form.
        const double side = m_params.size.value_or(24_w);
        // The round button passes clicks on to this view, which opens the menu.
        auto* button = new WIconButtonContainer(anchor, {}, side);
        layout->addWidget(button, 0, Qt::AlignCenter);
        setFixedSize(int(std::lround(side)), int(std::lround(side)));
    } else {
        layout->addWidget(anchor, 0, Qt::AlignCenter);
    }
    // Clicks on transparent parts of the anchor count too.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    WTapTracker::attachButton(
        this, [this] { open(); }, QStringLiteral("WPopupMenu"));
}

// A fixed list wins over getItems. getItems is asked again at each opening, so its entries can
// follow the current state.
QList<WPopupMenuItem> WPopupMenu::entries()
{
    if (m_params.items)
        return *m_params.items;
    if (m_params.getItems)
        return m_params.getItems(this);
    return {};
}

void WPopupMenu::open()
{
    // m_opening covers the wait for the keyboard and m_open the time the menu is up; a tap during
    // either is ignored.
    if (m_open || m_opening)
        return;
    m_opening = true;
    // The view can be deleted during either wait below, so `self` is checked after each one.
    QPointer<WPopupMenu> self = this;
    spawn(
        [self]() -> QCoro::Task<void> {
            // Only a text field is remembered; focus on any other widget is neither cleared nor
            // restored, and the wait is skipped.
            QPointer<QWidget> field = QApplication::focusWidget();
            if (field && !popupIsTextField(field))
                field = nullptr;
            if (field) {
                WCoreUtils::hideKeyboard();
                // The anchor's position is measured after this wait, so it reflects the layout as
                // it stands once the keyboard has had time to go.
                co_await WUiClock::instance().delay(kKeyboardWaitMs);
                if (!self)
                    co_return;
            }
            // There is no further wait between clearing this flag and setting m_open.
            self->m_opening = false;
            const QList<WPopupMenuItem> items = self->entries();
            WNavigator* navigator = WNavigator::of(self);
            if (!navigator)
                navigator = WNavigator::rootNavigator();
            // With nothing to show, onOpen is still called, but neither onChanged nor onClose
            // follows and m_open stays false.
            if (items.isEmpty() || !navigator) {
                if (self->m_params.onOpen)
                    self->m_params.onOpen();
                co_return;
            }
            const WPopupMenuStyle style = self->m_params.style;
            QPointer<QWidget> panel;
            // Captures `panel` by reference because the rows need this closure before the panel
            // exists; it is assigned just below. The id passed to close() becomes the result of
            // the push.
            auto choose = [&panel](const QString& id) {
                if (panel)
                    WRoute::close(panel, QVariant(id));
            };
            panel = popupBuildPanel(items, style, self->m_params.width.value_or(180_w), self->m_params.maxHeight,
                [choose](const QString& id) mutable { choose(id); });
            // The view's rectangle in the navigator's coordinates: a 24 x 24 view at (300, 40)
            // inside it gives (300, 40, 24, 24).
            const QRect anchor(self->mapTo(navigator, QPoint(0, 0)), self->size());
            self->m_menu = panel;
            self->m_open = true;
            // The task is kept instead of awaited on the spot, so onOpen runs between the push and
            // the wait for the close.
            QCoro::Task<std::optional<QVariant>> closed = navigator->push(new WRoute(panel,
                WRouteOptions { .kind = WRouteKind::popup,
                    .name = QStringLiteral("popupMenu"),
                    .barrierDismissible = true,
                    .anchor = anchor }));
            if (self->m_params.onOpen)
                self->m_params.onOpen();
            const std::optional<QVariant> result = co_await closed;
            if (!self)
                co_return;
            // Cleared before the callbacks, so onChanged or onClose may open the menu again.
            self->m_open = false;
            self->m_menu = nullptr;
            // A row's id arrives as a string, so choosing "copy" calls onChanged("copy") and not
            // onClose. A close with no result, or one that is not convertible to a string, calls
            // onClose.
            if (result && result->canConvert<QString>()) {
                if (self->m_params.onChanged)
                    self->m_params.onChanged(result->toString());
            } else if (self->m_params.onClose) {
                self->m_params.onClose();
            }
            // From here on only `field` is used, so a callback may have deleted this view. The
            // field may itself have been deleted, hidden or disabled meanwhile, and then focus
            // stays where it is.
            if (field && field->isVisible() && field->isEnabled() && field->focusPolicy() != Qt::NoFocus)
                field->setFocus(Qt::PopupFocusReason);
        },
        QStringLiteral("WPopupMenu.open"));
}

// Reads the theme at the moment of the call. The TPopupMenu constructor calls it once and stores
// the result, so that call does not follow a later theme change.
WPopupMenuStyle TPopupMenu::themedStyle()
{
    const WColorTheme& c = myColorTheme();
    const WTextStyle text = myTextTheme().mainbodyMedium;
    const WColor background = theming(c.neutral9, c.neutral7);
    return WPopupMenuStyle {
        .backgroundColor = background,
        .pressedBackgroundColor = background,
        .hoverTextColor = text.color.value_or(c.neutral1),
        .dividerColor = wWithOpacity(c.neutral1, 0.2),
        .borderColor = wWithOpacity(c.neutral1, 0.1),
        .destructiveColor = WColor(isLightMode() ? 0xFFFF3B30 : 0xFFFF453A),
        .textStyle = text,
    };
}

TPopupMenu::TPopupMenu(Params params, QWidget* parent)
    : WPopupMenu(
        [&] {
            // Replaces whatever style the caller put in `params`. This happens inside the base
            // initializer because WPopupMenu takes the parameters by value, so they must be
            // complete before its constructor runs.
            params.style = themedStyle();
            return std::move(params);
        }(),
        parent)
{ }
