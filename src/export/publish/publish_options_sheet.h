#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class TShareTile;

// What to publish from a notebook: a slide deck, a podcast or a blog post. A tap closes the sheet
// with the tile's id ("slide", "podcast" or "blog"); closing it otherwise gives nothing.
class PublishOptionsSheet : public QWidget {
    Q_OBJECT
public:
    explicit PublishOptionsSheet(QWidget* parent = nullptr);

    // The tiles in the order shown.
    const QList<TShareTile*>& tiles() const { return m_tiles; }

    // The sheet as a modal bottom sheet over `context`: the chosen id, or none.
    static QCoro::Task<std::optional<QString>> show(QWidget* context);

private:
    QList<TShareTile*> m_tiles;
};
