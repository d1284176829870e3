#pragma once

#include "data/models/note_model.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/net/w_cancel_token.h"
#include "shell/services/services.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include <qcorotask.h>

class QWidget;
class WUiAnimation;

// How a partial update of a notebook is stored and sent.
struct NotebookUpdateOptions {
    WCancelTokenPtr cancelToken;
    // Runs once the server call has ended, either way (never for a local-only notebook).
    std::function<void()> onCompleted;
    // False keeps the old update time and sends it along.
    bool updateUpdatedTime = true;
};

// What the shell and the source subsystem use of the user's notebooks. The notebook subsystem
// answers through NotebookServicesImpl over its store.
class NotebookServices : public QObject {
    Q_OBJECT
public:
    // All notebooks in display order: pinned first, then by update time, newest first.
    virtual QList<NotebookModel> list() const = 0;
    // The notebooks read so far: while start-up reads a large library in steps, the first ones of
    // list(), which is what the home page shows first; then list().
    virtual QList<NotebookModel> listSoFar() const = 0;
    bool hasData() const { return !listSoFar().isEmpty(); }
    // Whether listSoFar() is the whole library: start-up reads a large one in steps once its
    // first frame is drawn, and announces a change when done.
    virtual bool isWhole() const = 0;
    // Re-reads the "notebook" box; when it is empty and `fetch` is set, fetches the server's list
    // and stores it. Notifies.
    virtual QCoro::Task<void> init(bool fetch) = 0;
    // A local-only notebook gets id -now and is only stored; one without id (or a negative one)
    // is created on the server first. Notifies; yields the stored notebook.
    virtual QCoro::Task<NotebookModel> add(NotebookModel notebook, WCancelTokenPtr cancelToken = {}) = 0;
    // Stores a notebook the server already made (a recorded call's), replacing one with the same
    // key, without a server call. Notifies; yields the stored notebook.
    virtual QCoro::Task<NotebookModel> addToLocal(NotebookModel notebook) = 0;
    // Deletes the notebook with its sources, chats, notes and latest notes, locally and on the
    // server (unless local-only). Without `wait` the stores of its contents are only started.
    virtual QCoro::Task<void> remove(NotebookModel notebook, bool wait = true) = 0;
    // Lays the changed JSON fields over the notebook, stores it and sends the change; yields the
    // updated notebook.
    virtual QCoro::Task<NotebookModel> partialUpdate(
        NotebookModel notebook, nlohmann::ordered_json changes, NotebookUpdateOptions options = {}) = 0;
    // The notebook of the source's "nid", or none.
    virtual std::optional<NotebookModel> getBySource(const SourceModel& source) const = 0;

    // --- What the home page uses of the notebook subsystem's views and actions.

    // The title shown for a notebook: its title, else "common.untitled".
    virtual QString displayTitle(const NotebookModel& notebook) const = 0;

    // A library card of one notebook.
    struct NotebookCardParams {
        QString searchText;
        NotebookModel notebook;
        std::optional<SourceModel> firstSource;
        QList<SourceModel> sources;
        std::function<void()> onTap {};
        // "toggle", "edit", "delete", "folder", "select" from the card's menu.
        std::function<void(const QString& action)> onAction {};
        std::function<void()> onCancelSelection {};
        bool selectionMode = false;
        bool selected = false;
        bool recorderStopped = true;
        // Selection mode's animation (0 to 1): the check circle slides in from the left with it.
        const WUiAnimation* editModeAnimation = nullptr;
    };
    virtual QWidget* buildNotebookCard(const NotebookCardParams& params, QWidget* parent) = 0;

    // The notebook page in its embedded form.
    struct DetailsPageParams {
        NotebookModel notebook;
        bool isCreate = false;
        std::optional<SourceModel> source;
        std::optional<NoteModel> note;
        bool embedded = true;
        std::function<void()> onClose {};
    };
    virtual QWidget* buildDetailsPage(const DetailsPageParams& params, QWidget* parent) = 0;
    // The notebook page's top bar in its desktop form.
    struct DpTopParams {
        QWidget* leading = nullptr;
        bool isRecording = false;
        NotebookModel notebook;
        std::optional<SourceModel> source;
        QList<SourceModel> sources;
        std::function<void(const QString& action)> onAction {};
    };
    virtual QWidget* buildDpTop(const DpTopParams& params, QWidget* parent) = 0;
    // Notebooks grouped by day.
    virtual QWidget* buildTimelinePage(QWidget* parent) = 0;

    // Every notebook reloads its notes when next opened.
    virtual void clearInitNoteCache() = 0;
    // The card menu's single-notebook actions; `context` is the view that asked.
    virtual QCoro::Task<void> handleRename(QWidget* context, NotebookModel notebook) = 0;
    virtual QCoro::Task<void> handleDelete(QWidget* context, NotebookModel notebook) = 0;
    virtual QCoro::Task<void> handleTogglePin(QWidget* context, NotebookModel notebook) = 0;
    virtual QCoro::Task<void> handleMoveToFolder(QWidget* context, NotebookModel notebook) = 0;
    // Closes the routes above the first one unless the top route is "/" or "home" (always with
    // `replace`), then announces "OpenMacNotebook".
    virtual QCoro::Task<void> handleTapNotebook(
        QWidget* context, NotebookModel notebook, bool isCreate, std::optional<NoteModel> note, bool replace) = 0;

    // The phone-call page, and the import from the companion recorder app.
    virtual QCoro::Task<void> handleMakePhoneCall(QWidget* context) = 0;
    virtual QCoro::Task<void> handleImportNotebookFromKorvaleApp(QWidget* context) = 0;
    // The notebook's hashtag page (`isAdd`: to add a tag).
    virtual QCoro::Task<void> handleTapNotebookHashtag(QWidget* context, NotebookModel notebook, bool isAdd) = 0;
    // Sends `message` to the chat of the notebook page that opened last, at once (an output
    // page's "ask the chat"); nothing when that page has closed.
    virtual void askChat(const QString& message) = 0;

signals:
    void changed();
};

