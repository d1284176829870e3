#pragma once

#include "data/models/folder_model.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <optional>

class QWidget;

// The signed-in user's folders. Every change lands in the local table "w_folder" first, marked
// pending (`ack` 1), and reaches the server's "/zub_folder" by a later push, so folders can be
// created, renamed and deleted offline. Deleted rows stay marked (negative `uid`) until the
// server confirms the deletion. The folder services forward to it (FolderServicesImpl).
class FolderProvider : public QObject {
    Q_OBJECT
public:
    explicit FolderProvider(QObject* parent = nullptr);
    ~FolderProvider() override;

    // The mounted store, or nullptr.
    static FolderProvider* find();
    // The store seen from `context` (the navigator when null); throws std::logic_error when none.
    static FolderProvider& read(const QObject* context = nullptr);

    // By name, one entry per `fid`.
    QList<FolderModel> list() const { return m_list; }

    // Reads the folders from the local database and pushes deletions left from earlier runs.
    QCoro::Task<void> init();
    // Replaces the local folders with the server's; logs its own failure.
    QCoro::Task<void> syncFolderWithRemote();
    QCoro::Task<void> add(QWidget* context);
    QCoro::Task<void> rename(QWidget* context, FolderModel folder);
    QCoro::Task<void> remove(QWidget* context, FolderModel folder);

    // Asks for a name; the new folder, or none when the sheet closed without one.
    QCoro::Task<std::optional<FolderModel>> addFolder(QWidget* context);
    // Asks for confirmation; true when the folder was deleted.
    QCoro::Task<bool> deleteFolder(QWidget* context, FolderModel folder);
    // Clearing the user's data: marks every listed folder deleted and asks the server to drop all.
    QCoro::Task<void> deleteList();

    // The toast key that refuses `name` (already trimmed and not empty), or none when it is fine.
    static std::optional<QLatin1StringView> nameRefusal(const QString& name, const QList<FolderModel>& folders);

    // The steps after the user answered; the sheets and the dialog call these.
    QCoro::Task<FolderModel> create(QString name);
    QCoro::Task<void> applyName(FolderModel folder, QString name);
    QCoro::Task<void> removeConfirmed(FolderModel folder);

    // Sends the pending rows of the list. One push runs at a time: asked for while one runs, it
    // runs once more after it.
    QCoro::Task<void> pushPending();
    bool isPushing() const { return m_pushing; }
    // Sends the deletions left from earlier runs in one request.
    QCoro::Task<void> pushLocalDeletions();

    static constexpr int kMaxNameLength = 49;

signals:
    void changed();

private:
    QCoro::Task<void> pushPendingOnce();
    QCoro::Task<void> reload();
    QCoro::Task<std::optional<QString>> askName(QWidget* context, QString title, QString initialText);
    void setList(QList<FolderModel> folders);

    QList<FolderModel> m_list;
    bool m_pushing = false;
    bool m_pushAgain = false;
};
