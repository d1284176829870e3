#pragma once

#include "data/models/source_model.h"
#include "ui_kit/controls/w_context_menu.h"

#include <QWidget>

#include <functional>

// The context menu of actions on a source over its brief card: a secondary click on the child
// offers what suits the source's type and state, and the chosen id goes to the handler.
class SourceContextMenu : public QWidget {
    Q_OBJECT
public:
    SourceContextMenu(SourceModel source, std::function<void(const QString& id)> onSelected, QWidget* child,
        QWidget* parent = nullptr);

    // The items of the source's menu key, built (and translated) once per key for the process.
    static QList<WContextMenuItemV2> getMenu(const SourceModel& source);
    // What decides the menu: stat, type, local flag, uploaded PDF file and an image source's count.
    static QString menuKey(const SourceModel& source);
    static void resetCacheForTests();

    WContextMenu* contextMenu() const { return m_menu; }

private:
    WContextMenu* m_menu = nullptr;
};
