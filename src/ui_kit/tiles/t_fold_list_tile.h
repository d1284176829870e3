#pragma once

#include "kit/theme/w_color.h"

#include <QString>
#include <QWidget>

#include <functional>

class WContextMenu;
class WPopupMenu;

// The row of one folder in the folder picker and the folder page: an emoji avatar, the name over
// a one-line description, tinted and outlined when selected. An editable row also offers "edit"
// and "delete" through a more button and its context menu.
class TFoldListTile : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString title;
        QString subtitle;
        bool selected = false;
        QString avatar;
        std::function<void()> onTap {};
        bool editable = false;
        std::function<void(const QString& action)> onAction {};
    };
    struct Look {
        WColor background;
        WColor border;
        bool operator==(const Look&) const = default;
    };

    explicit TFoldListTile(Params params, QWidget* parent = nullptr);
    // Selected: 5 % of the text colour (20 % dark) with a 10 % outline; else the surface colour
    // (a 10 % tint in dark mode) and no visible outline.
    static Look resolveLook(bool selected);

    const Params& params() const { return m_params; }
    // Present only on an editable row.
    WPopupMenu* moreButton() const { return m_more; }
    WContextMenu* contextMenu() const { return m_menu; }
    QWidget* tile() const { return m_tile; }

private:
    Params m_params;
    QWidget* m_tile = nullptr;
    WPopupMenu* m_more = nullptr;
    WContextMenu* m_menu = nullptr;
};
