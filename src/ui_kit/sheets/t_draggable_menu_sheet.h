#pragma once

#include "kit/models/w_option_item.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QScrollArea;
class TDraggableMenuRow;

// The named parameters of TDraggableMenuSheet::show.
struct TDraggableMenuSheetOptions {
    bool showPin = true;
    // Runs on a star tap; its result replaces the shown rows.
    std::function<QCoro::Task<QList<WOptionItem>>(const WOptionItem&)> onTogglePin {};
    std::function<void(const WOptionItem&, const WOptionSubAction&)> onSubActionTap {};
    // The more button of a row without side buttons.
    std::function<void(const WOptionItem&)> onSubActionIconTap {};
    bool strictMaxHeight = false;
    bool ignoreSafeArea = false;
    std::optional<double> safeAreaPaddingBottom {};
    std::optional<double> horizontalPadding {}; // 8w
    std::optional<double> borderRadius {}; // the panel's 32
};

// The app's pull-up menu: an opaque rounded panel of option rows (icon, title, description) with pin
// stars, more buttons and swipe-revealed side buttons, in a sheet the user drags between its
// opening and its full height. Opened only through show().
class TDraggableMenuSheet : public QWidget {
    Q_OBJECT
public:
    using Options = TDraggableMenuSheetOptions;

    // What sizing needs to know beyond the rows.
    struct SizingInput {
        double windowHeight = 0; // H
        double initialHeight = 0;
        QList<WOptionItem> items;
        bool macOs26 = false; // V
        bool tablet = false; // T
        double bottomViewPadding = 0;
        std::optional<double> safeAreaPaddingBottom {};
        bool ignoreSafeArea = false;
        // The height the built sheet lays its rows out in, when known: the sheet is never sized
        // below it.
        std::optional<double> measuredHeight {};
    };
    struct Sizing {
        double bottomPadding = 0; // B
        double contentHeight = 0; // E
        double maxFraction = 0; // M
        double initialFraction = 0; // I
    };
    // Sizes the sheet from its rows in design units of the window in force.
    static Sizing computeSizing(const SizingInput& input);
    // The macOS 26 look: never on this platform, whatever release number the device reports.
    static bool usesMacOs26Look();
    // The side-button panel's share of a row `rowWidth` wide with `count` buttons.
    static double subActionExtent(int count, double rowWidth);

    // Pushes the sheet on the navigator of `context`; completes with the value it is closed with
    // (rows close it with safePop(context, item.id)), none when dismissed.
    // Name the task before awaiting it when passing options: GCC 12 destroys an aggregate
    // temporary of a co_await expression twice.
    static QCoro::Task<std::optional<QVariant>> show(QWidget* context, QList<WOptionItem> items,
        std::function<void(const WOptionItem&)> onTap, double initialHeight, Options options);
    static QCoro::Task<std::optional<QVariant>> show(
        QWidget* context, QList<WOptionItem> items, std::function<void(const WOptionItem&)> onTap, double initialHeight)
    {
        return show(context, std::move(items), std::move(onTap), initialHeight, Options {});
    }

    TDraggableMenuSheet(QList<WOptionItem> items, std::function<void(const WOptionItem&)> onTap, Sizing sizing,
        Options options, QWidget* parent = nullptr);
    ~TDraggableMenuSheet() override;

    // The height the panel takes to show every row: the rows as laid out, the list's top margin
    // and the space the frame keeps below the panel.
    double naturalHeight() const;

    const QList<WOptionItem>& shownItems() const { return m_items; }
    QList<TDraggableMenuRow*> rows() const { return m_rows; }
    TDraggableMenuRow* row(const QString& id) const;
    QWidget* panel() const { return m_panel; }
    const Sizing& sizing() const { return m_sizing; }
    // The list area's height limit with strictMaxHeight, in pixels.
    std::optional<double> listHeightLimit() const;
    // Runs the pin toggle of a row as its star does.
    void togglePin(const WOptionItem& item);
    // The more button of a row.
    void tapMore(const QString& id);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildRows();
    QCoro::Task<void> runTogglePin(WOptionItem item);

    QList<WOptionItem> m_items;
    std::function<void(const WOptionItem&)> m_onTap;
    Sizing m_sizing;
    Options m_options;
    QWidget* m_panel = nullptr;
    QWidget* m_framed = nullptr; // the panel, in the bottom safe area when there is one
    QScrollArea* m_scroll = nullptr;
    QWidget* m_listHost = nullptr;
    QList<TDraggableMenuRow*> m_rows;
};

// One row of the menu. With side buttons it slides left to reveal them.
class TDraggableMenuRow : public QWidget {
    Q_OBJECT
public:
    TDraggableMenuRow(const WOptionItem& item, bool last, bool showPin, std::function<void()> onTap,
        std::function<void()> onPin, std::function<void()> onMore,
        std::function<void(const WOptionSubAction&)> onSubAction, QWidget* parent = nullptr);

    const WOptionItem& item() const { return m_item; }
    bool swipes() const { return m_item.hasSubAction && !m_item.subActions.isEmpty(); }
    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    QWidget* moreButton() const { return m_more; }
    QWidget* star() const { return m_star; }
    QWidget* titleArea() const { return m_textArea; }
    // The width of the box every row's icon is centred in.
    static double iconBoxWidth();
    QList<QWidget*> subActionButtons() const { return m_subButtons; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void place();
    double revealWidth() const;

    WOptionItem m_item;
    QWidget* m_front = nullptr; // the row itself, slid left while open
    QWidget* m_back = nullptr; // the side buttons behind it
    QWidget* m_textArea = nullptr;
    QWidget* m_more = nullptr;
    QWidget* m_star = nullptr;
    QList<QWidget*> m_subButtons;
    std::function<void()> m_onTap;
    bool m_open = false;
    std::optional<double> m_pressX;
    bool m_swiped = false;
};
