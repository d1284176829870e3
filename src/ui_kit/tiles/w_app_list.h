#pragma once

#include "kit/models/w_app_item_model.h"

#include "kit/theme/w_text_style.h"
#include <qcorotask.h>

#include <QList>
#include <QWidget>

#include <optional>

// The kit's list of apps: icon, title and description per entry, a divider between entries;
// a tap opens the entry's address in an external application.
class WAppList : public QWidget {
    Q_OBJECT
public:
    WAppList(QList<WAppItemModel> items, std::optional<WTextStyle> titleStyle = std::nullopt,
        std::optional<WTextStyle> descriptionStyle = std::nullopt, QWidget* parent = nullptr);

    // Opens `item`'s url (the empty address when none); a failure is raised as
    // "message.cannot_launch_url" to the caller.
    static QCoro::Task<void> open(WAppItemModel item);
    int entryCount() const { return int(m_items.size()); }
    QWidget* entry(int index) const;

private:
    QList<WAppItemModel> m_items;
    QList<QWidget*> m_entries;
};
