#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/net/w_cancel_token.h"
#include "notebooks/store/notebook_model_cancel_token_utils.h"
#include "shell/services/notebook_services.h"

#include <nlohmann/json_fwd.hpp>

#include <QHash>
#include <QList>
#include <QString>
#include <QTimer>

#include <qcorotask.h>

#include <memory>
#include <optional>

template <typename T> class WDiskStore;
class SourceProvider;
class NotebookRestReading;

// The one collection of the user's notebooks in display order, mirrored in the disk store
// "notebook" and on the server's "/zub_notebook". Local changes come first; the server calls
// that follow run without waiting. Deleting a notebook deletes its sources, chat, notes and
// latest notes, in that order. The notebook services forward to it (NotebookServicesImpl).
class NotebookProvider : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    explicit NotebookProvider(QObject* parent = nullptr);
    ~NotebookProvider() override;

    // Reads the disk store for the next provider built: when the head the last run saved still
    // holds, only the notebooks the home page shows first (the rest is read in steps once the
    // first frame is drawn, or at once when something needs it sooner); else all of it, sorted.
    static QCoro::Task<void> prepare();
    // The most notebooks, in display order, a saved head holds.
    static constexpr int kHeadSize = 120;
    // How many a head saved now holds: as many cards as a window of the current size shows in its
    // columns with every card at its shortest (at most kHeadSize), so that the next start decodes
    // no more of the library than its first frame draws.
    static int headSize();
    // The mounted provider, or nullptr (after printing "failed to find NotebookProvider").
    static NotebookProvider* find();
    // The provider seen from `context` (the navigator when null); throws std::logic_error when none.
    static NotebookProvider& read(const QObject* context = nullptr);

    // The store key: the id as decimal text ("null" without one).
    static QString getKey(const NotebookModel& notebook);
    // Transcribing audio first, then pinned, then the rest, each newest first. `nowMs` is read
    // once per sort; without `sources` no notebook counts as transcribing.
    static QList<NotebookModel> sortList(QList<NotebookModel> list, qint64 nowMs, const SourceProvider* sources);

    // --- Lookups.
    // All notebooks in display order. Reads what start-up has not read yet first.
    QList<NotebookModel> list() const;
    // The notebooks read so far, in display order: while start-up reads the library in steps,
    // the first notebooks of list(); then list().
    QList<NotebookModel> listSoFar() const { return m_list; }
    // Whether every stored notebook has been read.
    bool isWhole() const { return !m_rest; }
    // Reads what start-up has not read yet, at once.
    void readRest();
    // The notebook of the source's "nid", or none.
    std::optional<NotebookModel> getBySource(const SourceModel& source) const;
    NotebookModel getLatest(const NotebookModel& notebook) const;
    std::optional<NotebookModel> getNotebookById(qint64 id) const;
    const NotebookModelCancelTokenUtils& pinTokens() const { return m_pinTokens; }

    // --- Changes.
    // Re-reads the box; when it is empty and `fetch` is set, fetches the server's list and stores
    // it. Notifies. The first call after a start that prepared the list sorts that list instead
    // of reading the box again.
    QCoro::Task<void> init(bool fetch);
    // A local-only notebook gets id -now and is only stored; one without id (or a negative one)
    // is created on the server first. Notifies; yields the stored notebook.
    QCoro::Task<NotebookModel> add(NotebookModel notebook, WCancelTokenPtr cancelToken = {});
    QCoro::Task<NotebookModel> addToLocal(NotebookModel notebook);
    // Lays the changed fields over the stored copy of the notebook (the given one when the store
    // has none), stores it and sends the change.
    QCoro::Task<NotebookModel> partialUpdate(NotebookModel notebook, Json changes, NotebookUpdateOptions options = {});
    QCoro::Task<NotebookModel> togglePin(NotebookModel notebook);
    // After the automatic title: re-sorts and stores without a server call or notification.
    QCoro::Task<NotebookModel> updateLocale(NotebookModel old, NotebookModel updated);
    QCoro::Task<void> remove(NotebookModel notebook, bool wait = true);
    QCoro::Task<void> deleteAll();
    // Sign-out: empties the list and the store; the server keeps everything.
    QCoro::Task<void> removeLocalWithClean();
    // Merges the server's list into this device's: a notebook both hold keeps the newer of each
    // field (WRecordMerge::mergeCopies), and every notebook of either side stays.
    QCoro::Task<void> sync(QList<NotebookModel> batch);

signals:
    void changed();

private:
    struct Prepared;
    static std::optional<Prepared>& startupBuffer();
    static QList<NotebookModel> sortNow(QList<NotebookModel> list);

    // Reads the next page of the rest; the next step follows on a later event-loop turn.
    void readRestStep();
    // The rest read: the whole library sorted, announced.
    void finishRest(bool announceLater);
    // Saves the head of the library for the next start: the notebooks the home page shows
    // first and their sources, as a start sorts them. Nothing while the library is not whole.
    void saveHead();

    void addLocally(const NotebookModel& notebook);
    void replaceInList(const QString& key, const NotebookModel& updated);
    void followInSourceStore(const NotebookModel& old, const NotebookModel& updated);

    QList<NotebookModel> m_list;
    // Where each id stood in m_list when last looked for; checked before use.
    mutable QHash<qint64, qsizetype> m_positions;
    // The list is the box as start-up read it, and nothing has read the box since.
    bool m_prepared = false;
    NotebookModelCancelTokenUtils m_pinTokens;
    std::unique_ptr<WDiskStore<NotebookModel>> m_store;
    // The notebooks start-up has not read yet, while it reads them in steps.
    std::unique_ptr<NotebookRestReading> m_rest;
    // A change saves the head a moment later, once for a burst of changes.
    QTimer m_headSave;
};
