#pragma once

#include "kit/store/w_box_store.h"

#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <memory>

// One named box, opened on first use and again after `close` or `deleteBox`. Store objects are
// cheap; several may name the same box. The operations finish before they return (the box
// store works synchronously on the GUI thread), so awaiting them right away is always safe.
class WBaseStore {
public:
    explicit WBaseStore(QString boxName);
    virtual ~WBaseStore() = default;

    const QString& boxName() const { return m_boxName; }

    // The open box; opens it when needed and records the name for cache clearing.
    QCoro::Task<std::shared_ptr<WBox>> init();
    // Number of entries; 0 when no box could be had.
    QCoro::Task<int> length();
    QCoro::Task<void> clear();
    // Deletes the whole box from disk, which also closes it (named so: `delete` is a keyword).
    QCoro::Task<void> deleteBox();
    QCoro::Task<void> close();

    // Names of every box opened through a store, except the key-value store.
    static const QStringList& openedBoxNames();

protected:
    std::shared_ptr<WBox> openNow();
    virtual bool recordsBoxName() const { return true; }

private:
    QString m_boxName;
    std::shared_ptr<WBox> m_box;
};
