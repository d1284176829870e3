#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <QMenu>

// An entry of the platform context menu: reported by id, shown with a system-symbol image.
struct WContextMenuItemV2 {
    QString id;
    QString title;
    QString sfSymbol;
    bool destructive = false;

    static WContextMenuItemV2 edit(std::optional<QString> title = std::nullopt);
    static WContextMenuItemV2 exportItem(const QString& sfSymbol, std::optional<QString> title = std::nullopt);
    static WContextMenuItemV2 share(
        std::optional<QString> id = std::nullopt, std::optional<QString> title = std::nullopt);
    static WContextMenuItemV2 copy(std::optional<QString> title = std::nullopt);
    static WContextMenuItemV2 add(std::optional<QString> title = std::nullopt);
    static WContextMenuItemV2 toggle(bool pinned);
    static WContextMenuItemV2 deleteItem();
    static WContextMenuItemV2 select();
    static WContextMenuItemV2 move();
    static WContextMenuItemV2 refresh();
    static WContextMenuItemV2 folder();
};

// Gives `child` the platform's context menu (secondary click) of `items`. The menu pops up
// without a nested event loop; choosing an entry calls `onSelected` with its id when given.
// Symbols are drawn at 16, black or white by the platform brightness, and the menu itself takes
// that brightness so they always stand out. A destructive entry's text and symbol are red.
class WContextMenu : public QWidget {
    Q_OBJECT
public:
    WContextMenu(QList<WContextMenuItemV2> items, std::function<void(const QString&)> onSelected, QWidget* child,
        QWidget* parent = nullptr);

    // The colour of destructive entries, their text and symbol: the system red of the brightness.
    static QColor destructiveColor(bool light);
    // A fresh menu of the entries, as a secondary click shows it.
    QMenu* buildMenu();
    QMenu* openMenu() const { return m_menu; }
    // Where a secondary click pops the menu up.
    void showMenuAt(const QPoint& globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QList<WContextMenuItemV2> m_items;
    std::function<void(const QString&)> m_onSelected;
    QPointer<QMenu> m_menu;
};
