#pragma once

#include "data/models/post_model.h"
#include "notebooks/content/progress_bar.h"
#include "outputs/post_poller.h"
#include "outputs/post_state_body.h"
#include "ui_kit/media/w_video_player.h"
#include "ui_kit/sheets/common_share_sheet.h"
#include "ui_kit/widgets/w_text.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class PageLayout;

// A published short video: while the server makes it, its progress (asking for the post every
// 5000 ms, at most 34 times); when it failed, why; when made, the video looping. Its web link
// and its video file can be shared.
class BrainrotPage : public QWidget {
    Q_OBJECT
public:
    // The progress reaches its end after this long.
    static constexpr double kFullProgressMs = 60000;
    // Upright video, as the server makes it.
    static constexpr double kAspectRatio = 0.5622188905547226;

    explicit BrainrotPage(PostModel post, QWidget* parent = nullptr);
    ~BrainrotPage() override;

    // Pushes the page for the post; completes when it closes, polling stopped.
    static QCoro::Task<void> open(QWidget* context, PostModel post);

    // The bar's value for a post made at `created` (none: just made) when it is `nowMs`.
    static double progressOf(const std::optional<WDateTime>& created, qint64 nowMs);
    static QLatin1StringView stageKeyOf(double progress);
    // The share sheet's choices: the web link and the video.
    static QList<CommonShareItem> shareItems();
    // The signed address of the post's video; empty without one.
    static QString videoUrl(const PostModel& post);

    const PostModel& post() const { return m_item; }
    PageLayout* frame() const { return m_frame; }
    QWidget* shareButton() const { return m_shareButton; }
    bool isPolling() const { return m_poller.isPolling(); }
    const WCancelTokenPtr& pollToken() const { return m_poller.token(); }
    // What the body shows now; each is none unless shown.
    WText* stageText() const { return m_body->stageText(); }
    ProgressBar* progressBar() const { return m_body->progressBar(); }
    QWidget* refreshButton() const { return m_body->refreshButton(); }
    WText* errorText() const { return m_body->errorText(); }
    WVideoPlayer* player() const { return m_player; }

    void stop();
    QCoro::Task<void> refresh();
    QCoro::Task<void> showShareSheet();
    QCoro::Task<void> shareLink();
    QCoro::Task<void> copyLink();
    QCoro::Task<void> shareVideo();

private:
    void setPost(PostModel post);
    void rebuildBody();
    QWidget* buildReady();

    PostModel m_item;
    PostPoller m_poller;
    PageLayout* m_frame = nullptr;
    PostStateBody* m_body = nullptr;
    QWidget* m_shareButton = nullptr;
    QPointer<WVideoPlayer> m_player;
};
