#pragma once

#include "kit/theme/w_color.h"
#include "kit/theme/w_text_style.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

// One entry of a popup menu, reported by its id. The id "_divider" makes it a separator line.
struct WPopupMenuItem {
    static inline const QString kDividerId = QStringLiteral("_divider");
    // A glyph (a symbol name) or a ready view built when the row is made.
    using Icon = std::variant<std::monostate, QString, std::function<QWidget*()>>;

    QString id;
    QString title; // already translated
    Icon icon {};
    std::optional<WColor> color {}; // separators only; none is the menu's divider colour
    std::optional<double> iconSize {};
    bool isDestructive = false;
    bool selected = false;

    // The general entry: a glyph at 18w.
    static WPopupMenuItem make(const QString& id, const QString& title, Icon icon = {}, bool selected = false);
    static WPopupMenuItem deleteItem();
    static WPopupMenuItem copy(std::optional<QString> title = std::nullopt);
    static WPopupMenuItem edit(std::optional<Icon> icon = std::nullopt, std::optional<QString> id = std::nullopt,
        std::optional<QString> title = std::nullopt);
    static WPopupMenuItem toggle(bool pinned);
    static WPopupMenuItem exportItem(Icon icon = {}, std::optional<QString> title = std::nullopt);
    static WPopupMenuItem add(std::optional<QString> title = std::nullopt);
    static WPopupMenuItem folder(double iconSize);
    static WPopupMenuItem share(std::optional<QString> title = std::nullopt);
    static WPopupMenuItem divider(std::optional<WColor> color = std::nullopt);

    bool isDivider() const { return id == kDividerId; }
};

// The look values a popup menu hands its presenter.
struct WPopupMenuStyle {
    WColor backgroundColor = WColors::white;
    WColor pressedBackgroundColor = WColors::white;
    WColor hoverTextColor = WColors::black;
    WColor dividerColor = 0x33000000;
    WColor borderColor = 0x1A000000; // the panel's hairline edge
    WColor destructiveColor = WColors::systemRed;
    WTextStyle textStyle {};
    bool operator==(const WPopupMenuStyle&) const = default;
};

// A pull-down menu anchored to a small view (by default an ellipsis in a circle). A click on the
// anchor opens the entries in the window's navigator, below the anchor or, where there is no
// room, ending at its right edge or above it, always whole inside the window; a choice reports
// the entry's id, a click outside reports a dismissal. When a text
// field had the focus, the menu waits 320 ms for the keyboard to close first and gives the
// focus back when it closes.
class WPopupMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kKeyboardWaitMs = 320;

    struct Params {
        std::optional<QList<WPopupMenuItem>> items {};
        std::function<QList<WPopupMenuItem>(QWidget* context)> getItems {};
        std::function<void(const QString& id)> onChanged {};
        std::function<void()> onClose {};
        std::function<void()> onOpen {};
        QWidget* child = nullptr;
        std::optional<double> iconSize {}; // 20w
        std::optional<WColor> iconColor {};
        bool asIconButton = false;
        std::optional<double> size {}; // 24w
        std::optional<double> width {}; // 180w
        std::optional<double> maxHeight {};
        WPopupMenuStyle style {};
    };
    explicit WPopupMenu(Params params, QWidget* parent = nullptr);

    // The entries an opening shows: `items` when given (even empty), else `getItems`.
    QList<WPopupMenuItem> entries();
    // What a click on the anchor does.
    void open();
    bool isOpen() const { return m_open; }
    // The open menu's panel, or nullptr.
    QWidget* menuView() const { return m_menu; }
    const Params& params() const { return m_params; }

private:
    Params m_params;
    QPointer<QWidget> m_menu;
    bool m_open = false;
    bool m_opening = false;
};

// The app's popup menu: the theme's menu colours and `mainbodyMedium`.
class TPopupMenu : public WPopupMenu {
    Q_OBJECT
public:
    explicit TPopupMenu(Params params, QWidget* parent = nullptr);
    static WPopupMenuStyle themedStyle();
};
