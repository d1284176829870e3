#pragma once

#include "data/models/folder_model.h"
#include "shell/services/services.h"

#include <QList>
#include <QObject>

#include <optional>

#include <qcorotask.h>

#include <optional>

class QWidget;

// A folder chosen in the folder picker: `fid` none is the All-notebooks row (no folder).
struct FolderChoice {
    std::optional<qint64> fid;
};

// What the shell uses of the user's folders. The notebook subsystem answers
// through FolderServicesImpl over `FolderProvider`.
class FolderServices : public QObject {
    Q_OBJECT
public:
    // By name, one entry per `fid`.
    virtual QList<FolderModel> list() const = 0;
    // Reads the folders from the local database and pushes deletions left from earlier runs.
    virtual QCoro::Task<void> init() = 0;
    // Replaces the local folders with the server's; logs its own failure.
    virtual QCoro::Task<void> syncFolderWithRemote() = 0;
    virtual QCoro::Task<void> add(QWidget* context) = 0;
    virtual QCoro::Task<void> rename(QWidget* context, FolderModel folder) = 0;
    virtual QCoro::Task<void> remove(QWidget* context, FolderModel folder) = 0;
    // The folder picker over `context`, opened on `current`; the chosen folder once the user
    // moves, none when the picker was dismissed.
    virtual QCoro::Task<std::optional<FolderChoice>> pickFolder(QWidget* context, std::optional<qint64> current) = 0;
    // A folder row's menu choice, without waiting: "edit" renames the folder, "delete" deletes it.
    void runRowAction(QWidget* context, const QString& action, const FolderModel& folder);

signals:
    void changed();
};

