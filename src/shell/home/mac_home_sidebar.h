#pragma once

#include "data/models/folder_model.h"
#include "kit/theme/w_color.h"
#include "shell/home/home_hover_surface.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;
class TSearch;
class WContextMenuItemV2;
class WUserProvider;

// One row of the sidebar: an icon, a label, a rounded highlight when selected or hovered.
class SidebarNavItem : public HomeHoverSurface {
    Q_OBJECT
public:
    struct Params {
        QString icon;
        QString label;
        bool selected = false;
        double indent = 0;
        std::function<void()> onTap {};
    };
    explicit SidebarNavItem(Params params, QWidget* parent = nullptr);

    bool isSelected() const { return m_params.selected; }
    const QString& label() const { return m_params.label; }
    // Light: 0xFFF0F0F2; dark: `neutral1` at 6 %.
    static WColor hoverColor();
    // Light: 0xFF1F1F1F; dark: white.
    static WColor strongColor();

private:
    Params m_params;
};

class WUiAnimation;

// The folders header's chevron: down when expanded, right when collapsed. A switch turns the new
// chevron from three quarters of a turn to a full turn (ease-in-out, 200 ms) while the old one
// turns back the same way and is then dropped; nothing fades.
class SidebarChevron : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;
    SidebarChevron(bool expanded, double size, QWidget* parent = nullptr);
    void setExpanded(bool expanded);
    bool expanded() const { return m_expanded; }
    bool isAnimating() const;
    // The turn of the new chevron in degrees: -90 at the switch, 0 at rest.
    double newAngle() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_down;
    QPixmap m_right;
    bool m_expanded;
    WUiAnimation* m_animation;
};

// The folder list: its child, or nothing when collapsed; the height follows over 220 ms
// (ease-in-out), the child anchored at the top.
class SidebarExpandSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 220;
    SidebarExpandSection(QWidget* child, bool expanded, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }
    void setExpanded(bool expanded);
    bool isAnimating() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void collapsed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    QWidget* m_child;
    WUiAnimation* m_animation;
};

// The home page's left column: search, the chat and all-notebooks rows, the folders with their
// context actions, and the account footer that opens the settings.
class MacHomeSidebar : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::function<void(const QString&)> onSearchSubmitted {};
        std::function<void(const QString&)> onSearchChanged {};
        std::function<void()> onTapChat {};
        std::function<void()> onTapAllNotebooks {};
        std::function<void(std::optional<FolderModel>)> onFolderChanged {};
        std::function<void()> onTapSettings {};
    };
    explicit MacHomeSidebar(Params params, QWidget* parent = nullptr);

    // The selection the page shows; rebuilds the rows.
    void setSelection(std::optional<FolderModel> folder, bool allNotebooksSelected, bool chatSelected);

    QLineEdit* searchField() const;
    TSearch* search() const { return m_search; }
    bool foldersExpanded() const { return m_expanded; }
    void toggleFolders();
    SidebarNavItem* chatItem() const { return m_chat; }
    SidebarNavItem* allNotebooksItem() const { return m_all; }
    QList<SidebarNavItem*> folderItems() const { return m_folderItems; }
    QWidget* addFolderButton() const { return m_addFolder; }
    QWidget* footer() const { return m_footer; }

    // The footer's account label: the e-mail when not blank, else the login id when it is an
    // address, else the last nine characters of the login id, else "Ostrel". The footer shows it
    // in "accountLabel", cut in the middle, and the sign-in provider in "accountProvider".
    static QString footerLabel(const WUserProvider* users);
    // The folder menu's entries: edit, then a destructive delete.
    static QList<WContextMenuItemV2> folderMenuItems();
    // "edit" renames the folder, "delete" deletes it; any other id does nothing.
    void handleFolderMenuAction(const QString& id, const FolderModel& folder);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildRows();
    void fillFolderSection();
    void rebuildFooter();

    Params m_params;
    std::optional<FolderModel> m_folder;
    bool m_allSelected = true;
    bool m_chatSelected = false;
    bool m_expanded = false;
    TSearch* m_search = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    SidebarNavItem* m_chat = nullptr;
    SidebarNavItem* m_all = nullptr;
    QWidget* m_addFolder = nullptr;
    QList<SidebarNavItem*> m_folderItems;
    SidebarChevron* m_chevron = nullptr;
    SidebarExpandSection* m_folderSection = nullptr;
    QWidget* m_footerHost = nullptr;
    QWidget* m_footer = nullptr;
    QString m_footerLabel;
    QString m_footerChannel;
};
