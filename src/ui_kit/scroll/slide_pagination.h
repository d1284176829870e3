#pragma once

#include "kit/theme/w_color.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class RotatableWidget;
class TPopupMenu;
class WText;
struct WPopupMenuItem;

// The compact page control under a carousel: a previous button, the "x of y" pill that opens a
// menu of all pages, and a next button. It only reports the wanted page; its carousel moves there
// and builds it again with the new index.
class SlidePagination : public QWidget {
    Q_OBJECT
public:
    static constexpr double kGap = 24;
    static constexpr double kCircle = 40;
    static constexpr double kPillMinWidth = 134;
    // Between the pill's label and its chevron, as in the app's other chevron pills.
    static constexpr double kLabelGap = 6;

    struct CircleLook {
        double size = 0;
        WColor fill;
        WColor chevron;
        bool shadow = false;
        double opacity = 1;
        bool operator==(const CircleLook&) const = default;
    };

    // `pageKey` names one page in the menu: a message key with {x} for the page number ("common.card_x"
    // when empty).
    SlidePagination(int currentIndex, int count, std::function<void(int index)> onChanged, QWidget* parent = nullptr,
        QLatin1StringView pageKey = {});

    static bool previousEnabled(int currentIndex, int count);
    static bool nextEnabled(int currentIndex, int count);
    // "page.quiz.x_of_y" with x = index + 1 and y = count.
    static QString label(int currentIndex, int count);
    // One entry per page titled by `pageKey` ("common.card_x" when empty), its id the page index.
    static QList<WPopupMenuItem> menuItems(int count, QLatin1StringView pageKey = {});
    static CircleLook resolveCircleLook(bool enabled);

    int currentIndex() const { return m_index; }
    int count() const { return m_count; }
    QWidget* previousButton() const { return m_previous; }
    QWidget* nextButton() const { return m_next; }
    TPopupMenu* menu() const { return m_menu; }
    WText* labelView() const { return m_label; }
    bool isMenuOpen() const { return m_menuOpen; }
    RotatableWidget* chevron() const { return m_chevron; }

    // What the buttons and a menu choice do.
    void previous();
    void next();
    void choose(const QString& id);

private:
    QWidget* buildCircle(bool forward, bool enabled);
    void setMenuOpen(bool open);

    int m_index;
    int m_count;
    std::function<void(int)> m_onChanged;
    QWidget* m_previous = nullptr;
    QWidget* m_next = nullptr;
    TPopupMenu* m_menu = nullptr;
    WText* m_label = nullptr;
    RotatableWidget* m_chevron = nullptr;
    bool m_menuOpen = false;
};
