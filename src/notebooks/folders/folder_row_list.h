#pragma once

#include "data/models/folder_model.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class TFoldListTile;
class WListViewBase;

// The scrolling rows of the folder picker and the folder page: the All-notebooks row, then the
// store's folders by name. It follows the folder store and the notebook counts: every change
// rebuilds the rows at once.
class FolderRowList : public QWidget {
    Q_OBJECT
public:
    // Builds the tile of one row.
    using TileBuilder = std::function<TFoldListTile*(const FolderModel& folder)>;

    FolderRowList(TileBuilder builder, double bottomPadding, QWidget* parent = nullptr);

    // The All-notebooks row followed by the store's folders.
    static QList<FolderModel> rows();
    // One row filled from `folder`: its title, notebook count and emoji.
    static TFoldListTile* buildTile(const FolderModel& folder, bool selected, bool editable,
        std::function<void()> onTap, std::function<void(const QString& action)> onAction);

    void rebuild();
    // The tiles built now, top down.
    QList<TFoldListTile*> tiles() const;

private:
    TileBuilder m_builder;
    double m_bottomPadding = 0;
    QPointer<WListViewBase> m_list;
};
