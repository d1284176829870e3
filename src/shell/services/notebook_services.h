#pragma once

#include "data/models/notebook_model.h"
#include "kit/net/w_cancel_token.h"
#include "shell/services/services.h"

#include <QList>
#include <QObject>

#include <qcorotask.h>

// What the shell and the source subsystem use of the user's notebooks. The default is the thin
// store of the home page until the notebook subsystem installs its provider.
class NotebookServices : public QObject {
    Q_OBJECT
public:
    // All notebooks in display order: pinned first, then by update time, newest first.
    virtual QList<NotebookModel> list() const { return {}; }
    bool hasData() const { return !list().isEmpty(); }
    // Re-reads the "notebook" box; when it is empty and `fetch` is set, fetches the server's list
    // and stores it. Notifies.
    virtual QCoro::Task<void> init(bool fetch);
    // A local-only notebook gets id -now and is only stored; one without id (or a negative one)
    // is created on the server first. Notifies; yields the stored notebook.
    virtual QCoro::Task<NotebookModel> add(NotebookModel notebook, WCancelTokenPtr cancelToken = {});
    // Deletes the notebook locally and on the server (unless local-only).
    virtual QCoro::Task<void> remove(NotebookModel notebook);
    // Stores and sends the changed fields; `updateUpdatedTime` false keeps the update time.
    virtual QCoro::Task<void> partialUpdate(
        NotebookModel notebook, NotebookModel changes, bool updateUpdatedTime = true);

signals:
    void changed();
};

template <> struct ServiceDefault<NotebookServices> {
    static std::shared_ptr<NotebookServices> makeDefault();
};
