#pragma once

#include "shell/services/folder_services.h"
#include "shell/services/mounted_store.h"
#include "shell/services/notebook_services.h"

class FolderProvider;
class NotebookProvider;

// What the notebook subsystem offers the others: the notebook store's calls, the notebook views
// and the notebook actions. The store is the mounted `NotebookProvider` (built on its first
// lookup); while there is none, nothing is known and what would store something fails. Its changes are announced as
// the services' own.
class NotebookServicesImpl : public NotebookServices {
    Q_OBJECT
public:
    // The mounted store, or null; its changes are forwarded from now on.
    NotebookProvider* store() const;
    // Forwards `store`'s changes (once per store).
    void attach(NotebookProvider* store) const;

    QList<NotebookModel> list() const override;
    QList<NotebookModel> listSoFar() const override;
    bool isWhole() const override;
    QCoro::Task<void> init(bool fetch) override;
    QCoro::Task<NotebookModel> add(NotebookModel notebook, WCancelTokenPtr cancelToken = {}) override;
    QCoro::Task<NotebookModel> addToLocal(NotebookModel notebook) override;
    QCoro::Task<void> remove(NotebookModel notebook, bool wait = true) override;
    QCoro::Task<NotebookModel> partialUpdate(
        NotebookModel notebook, nlohmann::ordered_json changes, NotebookUpdateOptions options = {}) override;
    std::optional<NotebookModel> getBySource(const SourceModel& source) const override;
    QString displayTitle(const NotebookModel& notebook) const override;

    QWidget* buildNotebookCard(const NotebookCardParams& params, QWidget* parent) override;
    QWidget* buildDetailsPage(const DetailsPageParams& params, QWidget* parent) override;
    QWidget* buildDpTop(const DpTopParams& params, QWidget* parent) override;
    QWidget* buildTimelinePage(QWidget* parent) override;

    void clearInitNoteCache() override;
    QCoro::Task<void> handleRename(QWidget* context, NotebookModel notebook) override;
    QCoro::Task<void> handleDelete(QWidget* context, NotebookModel notebook) override;
    QCoro::Task<void> handleTogglePin(QWidget* context, NotebookModel notebook) override;
    QCoro::Task<void> handleMoveToFolder(QWidget* context, NotebookModel notebook) override;
    QCoro::Task<void> handleTapNotebook(
        QWidget* context, NotebookModel notebook, bool isCreate, std::optional<NoteModel> note, bool replace) override;
    QCoro::Task<void> handleMakePhoneCall(QWidget* context) override;
    QCoro::Task<void> handleImportNotebookFromKorvaleApp(QWidget* context) override;
    QCoro::Task<void> handleTapNotebookHashtag(QWidget* context, NotebookModel notebook, bool isAdd) override;
    void askChat(const QString& message) override;

private:
    MountedStore<NotebookProvider> m_store;
};

// The folder services of the same subsystem over the mounted `FolderProvider`, likewise.
class FolderServicesImpl : public FolderServices {
    Q_OBJECT
public:
    FolderProvider* store() const;
    void attach(FolderProvider* store) const;

    QList<FolderModel> list() const override;
    QCoro::Task<void> init() override;
    QCoro::Task<void> syncFolderWithRemote() override;
    QCoro::Task<void> add(QWidget* context) override;
    QCoro::Task<void> rename(QWidget* context, FolderModel folder) override;
    QCoro::Task<void> remove(QWidget* context, FolderModel folder) override;
    // The folder picker sheet.
    QCoro::Task<std::optional<FolderChoice>> pickFolder(QWidget* context, std::optional<qint64> current) override;

private:
    MountedStore<FolderProvider> m_store;
};
