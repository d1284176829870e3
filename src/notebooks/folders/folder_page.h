#pragma once

#include "data/models/folder_model.h"

#include <QWidget>

#include <functional>

class FolderRowList;
class PageLayout;

// The folder management page: the All-notebooks row and the user's folders, each folder with
// "edit" and "delete", and a floating "New folder" button.
class FolderPage : public QWidget {
    Q_OBJECT
public:
    struct Params {
        // Receives the tapped row; none from the settings window, where a tap does nothing.
        std::function<void(const FolderModel& folder)> onTapRow {};
    };
    // As the settings window opens it: taps on rows do nothing.
    explicit FolderPage(QWidget* parent = nullptr);
    explicit FolderPage(Params params, QWidget* parent = nullptr);

    FolderRowList* rowList() const { return m_rows; }
    QWidget* newButton() const { return m_new; }
    PageLayout* layoutFrame() const { return m_layout; }

private:
    Params m_params;
    FolderRowList* m_rows = nullptr;
    QWidget* m_new = nullptr;
    PageLayout* m_layout = nullptr;
};
