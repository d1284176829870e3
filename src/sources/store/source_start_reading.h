#pragma once

#include "data/models/source_model.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

template <typename T> class WDiskStore;

// What start-up reads of the sources' disk store for the source store. `prepare` reads ahead of
// the store: when the head the last run saved still holds, only the sources of the notebooks the
// home page shows first, and the rest is read here in steps once the first frame is drawn (or at
// once when something needs it sooner); else all of it.
class SourceStartReading : public QObject {
    Q_OBJECT
public:
    // Reads and sorts `box` for the next reading built.
    static QCoro::Task<void> prepare(std::unique_ptr<WDiskStore<SourceModel>> box);

    // Takes what `prepare` read, if anything, and goes on with the rest of `store`.
    SourceStartReading(WDiskStore<SourceModel>& store, QObject* parent);
    ~SourceStartReading() override;

    // The sorted sources `prepare` read; empty once taken or without a prepare.
    QList<SourceModel> takePrepared() { return std::exchange(m_prepared, {}); }
    // Whether every stored source has been read.
    bool isWhole() const { return !m_rest; }
    // Whether the sources of that notebook may be missing from what was read still.
    bool lacksSourcesOf(const std::optional<qint64>& notebookId) const;
    // Reads the rest at once; `restRead` follows with announceLater set.
    void finish();
    // The whole box is read, or emptied, elsewhere: nothing is left to read here.
    void drop();

signals:
    // The whole box, sorted, once the rest is read; the store's change is announced on a later
    // event-loop turn when `announceLater` is set.
    void restRead(const QList<SourceModel>& list, bool announceLater);

private:
    struct Rest;
    // Reads the next page of the rest; the next step follows on a later event-loop turn.
    void step();
    void complete(bool announceLater);

    WDiskStore<SourceModel>& m_store;
    QList<SourceModel> m_prepared;
    std::unique_ptr<Rest> m_rest;
    // The notebooks whose sources have all been read while the rest is read.
    QSet<qint64> m_wholeNotebooks;
};
