#pragma once

#include "data/models/folder_model.h"
#include "shell/services/services.h"

#include <QList>
#include <QObject>

#include <optional>

#include <qcorotask.h>

class QWidget;

// What the shell uses of the user's folders. The default knows none: adding, renaming,
// deleting and synchronising do nothing until the notebook subsystem installs `FolderProvider`.
class FolderServices : public QObject {
    Q_OBJECT
public:
    // By name, one entry per `fid`.
    virtual QList<FolderModel> list() const { return {}; }
    // Reads the folders from the local database and pushes deletions left from earlier runs.
    virtual QCoro::Task<void> init();
    // Replaces the local folders with the server's; logs its own failure.
    virtual QCoro::Task<void> syncFolderWithRemote();
    virtual QCoro::Task<void> add(QWidget* context);
    virtual QCoro::Task<void> rename(QWidget* context, FolderModel folder);
    virtual QCoro::Task<void> remove(QWidget* context, FolderModel folder);
    // The folder picker over `currentFid`: the chosen folder's `fid` (none for the All-notebooks
    // row); a dismissal yields `currentFid`. The default knows no folders and yields `currentFid`.
    virtual QCoro::Task<std::optional<qint64>> pickFolder(QWidget* context, std::optional<qint64> currentFid);

signals:
    void changed();
};

template <> struct ServiceDefault<FolderServices> {
    static std::shared_ptr<FolderServices> makeDefault() { return std::make_shared<FolderServices>(); }
};
