#pragma once

#include "shell/services/folder_services.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class ActionSheet;
class FolderRowList;

// The modal picker of a folder for one or more notebooks: the All-notebooks row and the user's
// folders, a "+" that creates a folder and selects it, and "Move to", which hands the selection
// to the caller. The caller records the choice and closes the sheet.
class FolderSheet : public QWidget {
    Q_OBJECT
public:
    struct Params {
        // The notebooks' folder; none when they are in no folder or in different ones.
        std::optional<qint64> fid;
        // The chosen `fid`, none for the All-notebooks row.
        std::function<void(std::optional<qint64> fid)> onSubmit {};
    };
    explicit FolderSheet(Params params, QWidget* parent = nullptr);

    std::optional<qint64> selection() const { return m_selection; }
    void select(std::optional<qint64> fid);
    // Asks for a folder name; selects the new folder, or the All-notebooks row when cancelled.
    QCoro::Task<void> addFolder();

    FolderRowList* rowList() const { return m_rows; }
    QWidget* addButton() const { return m_add; }
    ActionSheet* sheet() const { return m_sheet; }

private:
    Params m_params;
    std::optional<qint64> m_selection;
    FolderRowList* m_rows = nullptr;
    QWidget* m_add = nullptr;
    ActionSheet* m_sheet = nullptr;
};

namespace FolderPicker {
// Opens the picker over `context` on `current`; the choice once the user moves (the picker then
// closes), none when it was dismissed.
QCoro::Task<std::optional<FolderChoice>> show(QWidget* context, std::optional<qint64> current);
} // namespace FolderPicker
