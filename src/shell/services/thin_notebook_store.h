#pragma once

#include "shell/services/notebook_services.h"

#include <memory>
#include <optional>

template <typename T> class WDiskStore;

// The home page's notebook store until the notebook subsystem lands: the "notebook" box, read
// at start into display order (pinned first, then newest); `init(fetch)` reads it again and,
// when it is empty and `fetch` is set, stores the server's list.
class ThinNotebookStore : public NotebookServices {
    Q_OBJECT
public:
    ThinNotebookStore();
    ~ThinNotebookStore() override;

    // The start-up step "prepareNotebook": reads and sorts the box into the start-up buffer.
    static QCoro::Task<void> prepare();
    // Pinned first, then by update time, newest first (`nowMs` is the time of the sort).
    static QList<NotebookModel> sorted(QList<NotebookModel> notebooks, qint64 nowMs);

    QList<NotebookModel> list() const override { return m_list; }
    QCoro::Task<void> init(bool fetch) override;
    // A local-only notebook is only stored (id -now without one); one without a server id is
    // POSTed first and the server's record stored. Put first, stored, notified.
    QCoro::Task<NotebookModel> add(NotebookModel notebook, WCancelTokenPtr cancelToken = {}) override;
    // Removes it here first, then on the server without waiting. The notebook's sources, notes
    // and chats stay until the notebook subsystem lands with its cascade.
    QCoro::Task<void> remove(NotebookModel notebook, bool wait = true) override;

private:
    static std::optional<QList<NotebookModel>>& startupBuffer();
    static QCoro::Task<QList<NotebookModel>> readBox();

    void addLocally(const NotebookModel& notebook);

    QList<NotebookModel> m_list;
};
