#pragma once

#include "data/models/post_model.h"
#include "kit/net/w_cancel_token.h"
#include "kit/ui/auto_orientation_mixin.h"
#include "kit/w_logger.h"
#include "notebooks/content/progress_bar.h"
#include "outputs/post_poller.h"
#include "outputs/post_state_body.h"
#include "outputs/slides/slide_image.h"
#include "ui_kit/sheets/common_share_sheet.h"
#include "ui_kit/widgets/w_text.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class PageLayout;

// A post viewed as images: while the server makes it, a progress screen that asks for the post
// every 5000 ms (at most 34 times); then its first image, shared as a web link, a PNG or, for
// several images, a PDF. On a phone-sized device it may turn to landscape while shown.
class ImageSlideDetailsPage : public QWidget, private AutoOrientationMixin {
    Q_OBJECT
public:
    static constexpr int kPollMs = PostPoller::kPollMs;
    static constexpr int kMaxTicks = PostPoller::kMaxTicks;
    static constexpr double kFullProgressMs = 30000;
    static constexpr int kPdfDeleteDelayMs = 4000;

    explicit ImageSlideDetailsPage(PostModel post, QWidget* parent = nullptr);
    ~ImageSlideDetailsPage() override;

    // Pushes the page for the post; completes when it closes, polling stopped.
    static QCoro::Task<void> open(QWidget* context, PostModel post);
    // Closed: the timer cleared and the latest request cancelled.
    void stop();

    // The bar's value for a post made `created` (none: just now) when it is `nowMs`.
    static double progressOf(const std::optional<WDateTime>& created, qint64 nowMs);
    // The stage's message key for a progress value.
    static QLatin1StringView stageKeyOf(double progress);
    // The tiles of the share sheet for the post.
    static QList<CommonShareItem> shareItems(const PostModel& post);

    const PostModel& post() const { return m_post; }
    PageLayout* frame() const { return m_frame; }
    QWidget* shareButton() const { return m_shareButton; }
    // The shown image view; nullptr unless the post is ready.
    SlideImage* slideImage() const { return m_image; }
    ProgressBar* progressBar() const { return m_body->progressBar(); }
    WText* stageText() const { return m_body->stageText(); }
    WText* errorText() const { return m_body->errorText(); }
    QWidget* refreshButton() const { return m_body->refreshButton(); }
    bool isPolling() const { return m_poller.isPolling(); }
    bool isSharingImage() const { return m_sharingImage; }
    // The token of the latest poll request.
    const WCancelTokenPtr& pollToken() const { return m_poller.token(); }

    // The share sheet over the page; completes when it closes.
    QCoro::Task<void> showShareSheet();
    QCoro::Task<void> refresh();
    QCoro::Task<void> shareLink();
    QCoro::Task<void> copyLink();
    QCoro::Task<void> sharePdf();
    QCoro::Task<void> handleShareImage(bool watermark = true);
    // The image tile's options step, then the image shared as chosen.
    QCoro::Task<void> shareImageWithOptions(CommonShareItem item);

private:
    void setPost(PostModel post);
    void rebuildBody();
    QWidget* buildReady();

    PostModel m_post;
    PostPoller m_poller;
    bool m_sharingImage = false;
    PageLayout* m_frame = nullptr;
    PostStateBody* m_body = nullptr;
    QWidget* m_shareButton = nullptr;
    QPointer<SlideImage> m_image;
};
