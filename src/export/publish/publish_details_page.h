#pragma once

#include "data/models/post_model.h"
#include "ui_kit/controls/w_popup_menu.h"
#include "ui_kit/tiles/w_list_tile.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class PageLayout;
class PublishPostList;

// The user's publishing space: the public profile link with its actions, and the history of
// published posts. Opened with a post (just created), it opens that post once first shown.
class PublishDetailsPage : public QWidget {
    Q_OBJECT
public:
    explicit PublishDetailsPage(std::optional<PostModel> post = std::nullopt, QWidget* parent = nullptr);

    // Copies the profile link with the standard toast.
    void shareProfile();
    // Opens the profile link in the in-app browser view.
    void openProfile();
    // The profile editor sheet.
    void editProfile();

    PageLayout* frame() const { return m_frame; }
    QWidget* shareButton() const { return m_share; }
    WListTile* header() const { return m_header; }
    WPopupMenu* headerMenu() const { return m_menu; }
    PublishPostList* list() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildHeader();
    void open(const PostModel& post);

    std::optional<PostModel> m_post;
    PageLayout* m_frame = nullptr;
    QWidget* m_share = nullptr;
    QWidget* m_headerHost = nullptr;
    QPointer<WListTile> m_header;
    QPointer<WPopupMenu> m_menu;
    PublishPostList* m_list = nullptr;
    bool m_opened = false;
};
