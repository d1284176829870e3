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

// What the shell uses of the user's folders. The default knows none: adding, renaming,
// deleting and synchronising do nothing until the notebook subsystem installs its services
// (FolderServicesImpl over `FolderProvider`).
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
    // The folder picker over `context`, opened on `current`; the chosen folder once the user
    // moves, none when the picker was dismissed. The default offers no picker.
    virtual QCoro::Task<std::optional<FolderChoice>> pickFolder(QWidget* context, std::optional<qint64> current);
    // A folder row's menu choice, without waiting: "edit" renames the folder, "delete" deletes it.
    void runRowAction(QWidget* context, const QString& action, const FolderModel& folder);

signals:
    void changed();
};

template <> struct ServiceDefault<FolderServices> {
    static std::shared_ptr<FolderServices> makeDefault() { return std::make_shared<FolderServices>(); }
};
