#pragma once

#include "data/models/notebook_model.h"
#include "kit/models/w_stat.h"

#include <QObject>
#include <QSet>

#include <qcorotask.h>

// The notebook content view's note loading, apart from any widget: opens the notebook in the
// note store, fetching from the server at most once per notebook and run, and keeps the load
// state the view shows.
class DpContentSourceMixin : public QObject {
    Q_OBJECT
public:
    explicit DpContentSourceMixin(NotebookModel notebook, bool isCreate, QObject* parent = nullptr);

    void setNotebook(NotebookModel notebook) { m_notebook = std::move(notebook); }
    void setIsCreate(bool isCreate) { m_isCreate = isCreate; }
    const NotebookModel& notebook() const { return m_notebook; }
    WStat stat() const { return m_stat; }

    // Whether this load may ask the server: always on refresh, else only for a notebook not
    // created in this run whose notes were not loaded yet in this run. The notebook is marked
    // loaded in `loaded` either way (-1 stands for a notebook without id).
    static bool fetchAllowed(bool isCreate, std::optional<qint64> notebookId, bool refresh, QSet<qint64>& loaded);

    // Loads the notebook's notes; ignored while a load runs. A failure leaves the error state;
    // a success announces the notes ("InitializedNotes").
    QCoro::Task<void> initList(bool refresh = false);

signals:
    void statChanged(WStat stat);

private:
    void setStat(WStat stat);

    NotebookModel m_notebook;
    bool m_isCreate;
    WStat m_stat = WStat::unset;
};
