#pragma once

#include "data/models/post_model.h"
#include "kit/models/w_stat.h"
#include "kit/net/w_cancel_token.h"
#include "kit/theme/w_color.h"
#include "kit/w_logger.h"
#include "kit/w_timer.h"
#include "ui_kit/widgets/w_stat_builder.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;
class WPullRefreshListView;
class WRefreshController;

// The tag at the right end of a history row, by the post's state.
struct PublishStateTagLook {
    bool spinner = false; // a post being made shows a spinner instead of a tag
    QString text;
    WColor color;
    WColor background; // the text colour at 10 %
    double fontSize = 0;
    bool operator==(const PublishStateTagLook&) const = default;
};

// The user's published posts, page by page, newest answer first as the server orders them. Posts
// the server is still making are asked for again every 5 s, at most 34 times after each load.
class PublishPostList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 5000;
    static constexpr int kMaxPolls = 34;

    struct Params {
        // Opens a tapped post.
        std::function<void(const PostModel&)> onOpen {};
    };
    explicit PublishPostList(Params params, QWidget* parent = nullptr);
    ~PublishPostList() override;

    static PublishStateTagLook resolveTag(std::optional<qint64> stat);
    // What a row is known by: the post's id, "_" and its state.
    static QString rowKey(const PostModel& post);

    // Loads page `page` (0 replaces the list, others append); nothing when no more is available.
    QCoro::Task<void> load(qint64 page);
    // Pull-to-refresh: page 0 again, then the refresh ends.
    QCoro::Task<void> refresh();
    // Reaching the end: the page after the current one.
    QCoro::Task<void> loadMore();
    // Asks to confirm, then deletes the post on the server and drops its rows.
    QCoro::Task<void> remove(PostModel post);

    const QList<PostModel>& posts() const { return m_posts; }
    qint64 page() const { return m_page; }
    bool hasMore() const { return m_hasMore; }
    WStat stat() const { return m_stat; }
    WRefreshController* refreshController() const { return m_refresh; }
    bool isPolling() const { return m_poll.isActive(); }
    // The shown rows, in order; each is named by its rowKey.
    QList<QWidget*> rows() const;
    WStatBuilder* statView() const { return m_statView; }
    // The footer under the last row; nullptr while no list is shown.
    QWidget* footer() const { return m_footer; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    void rebuild();
    QWidget* buildList(QWidget* parent);
    void fillRows();
    QWidget* buildRow(const PostModel& post);
    void startPolling();
    QCoro::Task<void> poll(int tick);

    Params m_params;
    QList<PostModel> m_posts;
    qint64 m_page = 0;
    bool m_hasMore = true;
    WStat m_stat = WStat::loading;
    WRefreshController* m_refresh = nullptr;
    WTimer m_poll;
    WCancelTokenPtr m_pollToken;
    WLogger m_logger { QStringLiteral("PublishPostList") };
    QVBoxLayout* m_layout = nullptr;
    QPointer<WStatBuilder> m_statView;
    QPointer<QScrollArea> m_scroll;
    QPointer<QWidget> m_rowsHost;
    QPointer<QWidget> m_footer;
};
