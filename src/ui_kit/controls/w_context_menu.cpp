/*
 * Wraps a widget so that a context-menu request opens a menu of described items and reports the
 * chosen item's id. Static factories supply the common items with translated titles and symbols.
 * Each request closes the menu still open, builds a new one for the current brightness and pops it
 * up without blocking; the choice arrives later through the action's signal. Destructive items are
 * marked by properties on their actions, which the menu subclass reads back when it styles each
 * row.
 */
#include "ui_kit/controls/w_context_menu.h"

#include "kit/kit_message_keys.h"
#include "kit/theme/w_color.h"
#include "kit/w_device_utils.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_tap_handler.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionMenuItem>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace {

QIcon contextSymbolIcon(const QString& symbol, const QColor& color, qreal dpr)
{
    const QString path = WIcon::pathOf(symbol);
    // A symbol without a path gives an empty icon, and the row then shows just its title.
    if (path.isEmpty())
        return {};
    QSvgRenderer renderer(path);
    constexpr int kSide = 16;
    // The image is sized in device pixels but drawn in logical ones: at a ratio of 2 it holds 32
    // by 32 pixels, while the painter still works in a 16 by 16 square. The ratio must be set
    // before the painter is opened.
    QImage image(QSize(kSide, kSide) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, wFitRect(renderer.defaultSize(), QRectF(0, 0, kSide, kSide), WBoxFit::contain));
    // SourceIn keeps the drawn shape's alpha and replaces its colour, so the symbol's own colours
    // do not matter.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, kSide, kSide), color);
    // Painting has to finish before the image is turned into a pixmap.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

// Sets the roles for background, text and highlight explicitly, so the menu follows the brightness
// passed in for these; the other roles keep the application's defaults.
QPalette contextMenuPalette(bool light)
{
    QPalette palette;
    const QColor window = light ? QColor(0xF6, 0xF6, 0xF6) : QColor(0x2C, 0x2C, 0x2E);
    const QColor text = light ? Qt::black : Qt::white;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, light ? QColor(0x00, 0x7A, 0xFF) : QColor(0x0A, 0x84, 0xFF));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

// The menu of a context menu: destructive rows in the destructive colour, their highlight too.
class ContextMenuPopup : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override
    {
        // The base class fills the option first, since it would otherwise overwrite the colours
        // set below. Changes go to this row's copy of the palette, so ordinary rows keep theirs.
        QMenu::initStyleOption(option, action);
        if (!action || !action->property("destructive").toBool())
            return;
        const QColor destructive = action->property("destructiveColor").value<QColor>();
        // Three text roles are set because styles differ in which one they use for menu text.
        for (const QPalette::ColorRole role : { QPalette::Text, QPalette::ButtonText, QPalette::WindowText })
            option->palette.setColor(role, destructive);
        option->palette.setColor(QPalette::Highlight, destructive);
        option->palette.setColor(QPalette::HighlightedText, Qt::white);
    }
};

} // namespace

WContextMenuItemV2 WContextMenuItemV2::edit(std::optional<QString> title)
{
    return { QStringLiteral("edit"), title.value_or(wTr(Msg::commonEdit)), QStringLiteral("pencil") };
}

WContextMenuItemV2 WContextMenuItemV2::exportItem(const QString& sfSymbol, std::optional<QString> title)
{
    return { QStringLiteral("export"), title.value_or(wTr(Msg::commonExport)), sfSymbol };
}

// The id can be replaced so that one menu can hold several share rows and the handler can still
// tell them apart.
WContextMenuItemV2 WContextMenuItemV2::share(std::optional<QString> id, std::optional<QString> title)
{
    return { id.value_or(QStringLiteral("share")), title.value_or(wTr(Msg::commonShare)),
        QStringLiteral("square.and.arrow.up") };
}

WContextMenuItemV2 WContextMenuItemV2::copy(std::optional<QString> title)
{
    return { QStringLiteral("copy"), title.value_or(wTr(Msg::commonCopy)), QStringLiteral("square.on.square") };
}

WContextMenuItemV2 WContextMenuItemV2::add(std::optional<QString> title)
{
    return { QStringLiteral("add"), title.value_or(wTr(Msg::commonAdd)), QStringLiteral("plus") };
}

// The id is the same in both states; only title and symbol change. The handler must know for
// itself whether it is adding or removing.
WContextMenuItemV2 WContextMenuItemV2::toggle(bool pinned)
{
    return { QStringLiteral("toggle"), wTr(pinned ? Msg::commonRemoveFavorite : Msg::commonFavorite),
        pinned ? QStringLiteral("star.slash") : QStringLiteral("star") };
}

WContextMenuItemV2 WContextMenuItemV2::deleteItem()
{
    // The final true marks the item destructive, which gives it the red text, symbol and
    // highlight.
    return { QStringLiteral("delete"), wTr(Msg::commonDelete), QStringLiteral("trash"), true };
}

WContextMenuItemV2 WContextMenuItemV2::select()
{
    return { QStringLiteral("select"), wTr(Msg::commonSelect), QStringLiteral("checkmark.circle") };
}

WContextMenuItemV2 WContextMenuItemV2::move()
{
    return { QStringLiteral("move"), wTr(Msg::commonMove), QStringLiteral("folder") };
}

WContextMenuItemV2 WContextMenuItemV2::refresh()
{
    return { QStringLiteral("refresh"), wTr(Msg::commonRefresh), QStringLiteral("arrow.clockwise") };
}

// Shares its symbol with move() but has its own id and title, so the two are handled separately.
WContextMenuItemV2 WContextMenuItemV2::folder()
{
    return { QStringLiteral("folder"), wTr(Msg::commonMoveToFolder), QStringLiteral("folder") };
}

WContextMenu::WContextMenu(
    QList<WContextMenuItemV2> items, std::function<void(const QString&)> onSelected, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_onSelected(std::move(onSelected))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The child is optional; the layout makes it a child of this widget. A request made over it
    // arrives here if the child leaves the event unhandled.
    if (child)
        layout->addWidget(child);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

QColor WContextMenu::destructiveColor(bool light)
{
    return WColors::systemRed.resolve(light).toQColor();
}

// Brightness is read on each build, so a theme change shows the next time the menu opens. The menu
// deletes itself on closing, and as a child of this widget it also goes when the widget does.
QMenu* WContextMenu::buildMenu()
{
    const bool light = WDeviceUtils::isLightBrightness(this);
    const QColor destructive = destructiveColor(light);
    auto* menu = new ContextMenuPopup(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setPalette(contextMenuPalette(light));
    for (const WContextMenuItemV2& item : m_items) {
        const QColor symbol = item.destructive ? destructive : QColor(light ? Qt::black : Qt::white);
        QAction* action = menu->addAction(contextSymbolIcon(item.sfSymbol, symbol, devicePixelRatioF()), item.title);
        action->setEnabled(true);
        // These two property names must match those read in initStyleOption, or the row loses its
        // destructive colours.
        action->setProperty("destructive", item.destructive);
        action->setProperty("destructiveColor", destructive);
        const QString id = item.id;
        // Using this widget as the connection's context drops the connection when the widget is
        // destroyed. The id is captured as a copy, independent of the item list.
        connect(action, &QAction::triggered, this, [this, id] {
            if (!m_onSelected)
                return;
            // The handler is copied before it runs, so it stays valid even if it destroys this
            // widget or the stored one is replaced.
            auto handler = m_onSelected;
            wRunTapHandler([handler, id] { handler(id); }, QStringLiteral("WContextMenu"));
        });
    }
    return menu;
}

void WContextMenu::showMenuAt(const QPoint& globalPos)
{
    // Closing the previous menu first keeps two from being open at once when requests follow
    // quickly.
    if (m_menu)
        m_menu->close();
    m_menu = buildMenu();
    m_menu->popup(globalPos);
}

void WContextMenu::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepting stops the event from travelling up to a parent, so with nested context menus the
    // inner one alone opens.
    event->accept();
    showMenuAt(event->globalPos());
}
