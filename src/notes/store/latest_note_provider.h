#pragma once

#include "data/models/latest_note_model.h"
#include "data/models/note_model.h"
#include "data/models/notebook_model.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

template <typename T> class WDiskStore;

// A start-up cache of notes grouped by notebook, read once from the disk store "latest_note"
// before the interface is built.
class LatestNoteProvider : public QObject {
    Q_OBJECT
public:
    // Takes the records `prepare` read (a later record of the same notebook wins) and drops
    // them, so only the first provider starts from them.
    explicit LatestNoteProvider(QObject* parent = nullptr);
    ~LatestNoteProvider() override;

    // Reads every record of "latest_note" for the provider built next; failures reach the caller.
    static QCoro::Task<void> prepare();
    // The "latest_note" store, created on first use and kept.
    static WDiskStore<LatestNoteModel>& store();
    // The one provider of the process, created on first use.
    static LatestNoteProvider& instance();
    // The mounted provider, or nullptr (after printing "failed to find LatestNoteProvider").
    static LatestNoteProvider* find();

    // Notebook id as decimal text -> its latest notes.
    const QHash<QString, QList<NoteModel>>& map() const { return m_map; }

    // Drops the notebook's entry from the map and from the store.
    QCoro::Task<void> deleteByNotebook(NotebookModel notebook);
    // The same for each notebook, in list order.
    QCoro::Task<void> deleteByNotebooks(QList<NotebookModel> notebooks);

    // Tests: forget what `prepare` read.
    static void resetForTests();

signals:
    void changed();

private:
    QHash<QString, QList<NoteModel>> m_map;
};
