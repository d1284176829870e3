/*
 * Shows one of three bodies for a post, chosen by its state: progress, failure, or the view the
 * caller builds. Each setPost() throws the old body away and builds a new one, so no state carries
 * over between posts. Nothing here runs on a timer: the stage and the bar move only when setPost()
 * is called again.
 */
#include "outputs/post_state_body.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "notebooks/content/progress_bar.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Layouts take whole pixels; scaled sizes are rounded to the nearest one, not cut off.
int postStatePx(double value)
{
    return int(std::lround(value));
}

QWidget* postStateBlack(QWidget* child)
{
    return new WContainer({ .child = child, .color = WColors::black, .center = true });
}

} // namespace

PostStateBody::PostStateBody(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    // The layout starts empty, and the widget shows nothing until the first setPost().
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

double PostStateBody::progressOf(const std::optional<WDateTime>& created, qint64 nowMs, double fullProgressMs)
{
    // A clock set behind the server's still counts forward.
    const double elapsed = created ? double(std::llabs(nowMs - created->millisecondsSinceEpoch())) : 0.0;
    // With a full time of 30000 ms, 15000 ms gives 0.5; 0 ms gives 0.04, so a bar is visible at
    // once; 60000 ms gives 2.0, cut to 0.99, so the bar does not look finished while the server
    // still works. A creation time 3000 ms ahead of the local clock counts as 3000 ms, or 0.1.
    // fullProgressMs must be above zero, as it is the divisor.
    return std::clamp(elapsed / fullProgressMs, 0.04, 0.99);
}

void PostStateBody::setPost(const PostModel& post)
{
    // A QPointer clears itself only once its widget is destroyed. Resetting them by hand keeps the
    // accessors from returning parts of the previous body.
    m_stage = nullptr;
    m_progress = nullptr;
    m_refresh = nullptr;
    m_error = nullptr;
    QWidget* body = nullptr;
    if (post.stat == qint64(PostStat::loading))
        body = buildMaking(post);
    else if (post.stat == qint64(PostStat::error))
        body = buildFailed(post);
    else if (m_params.buildReady)
        body = m_params.buildReady(post);
    // The body is still null here if the post is neither loading nor failed and no buildReady was
    // given.
    WLayoutItems::replace(this, body);
}

QWidget* PostStateBody::buildMaking(const PostModel& post)
{
    // Computed once, so the stage text and the bar agree.
    const double progress = progressOf(post.created_time, WDayUtils::now(), m_params.fullProgressMs);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // This stretch and the equal one at the end keep the column vertically centred.
    layout->addStretch(1);
    // Without a stageKeyOf callback the line stays, with empty text.
    m_stage = new WText(m_params.stageKeyOf ? wTr(m_params.stageKeyOf(progress)) : QString(),
        { .style = myTextTheme().titleLargeHighlight().copyWith({ .color = WColors::white }),
            .textAlign = WTextAlign::center });
    m_stage->setObjectName(QStringLiteral("stage"));
    layout->addWidget(m_stage, 0, Qt::AlignHCenter);
    layout->addSpacing(postStatePx(6_h));
    auto* desc = new WText(wTr(Msg::pageImageSlideDetailsGeneratingInfographicDesc),
        { .style = myTextTheme().mainbodyMedium.copyWith({ .color = WColors::white.withOpacity(0.6) }),
            .textAlign = WTextAlign::center });
    desc->setFixedWidth(postStatePx(289_w));
    layout->addWidget(desc, 0, Qt::AlignHCenter);
    layout->addSpacing(postStatePx(16_h));
    m_progress = new ProgressBar(progress, WColor(0xFF1C1C1E), WColors::white);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setFixedWidth(postStatePx(250_w));
    layout->addWidget(m_progress, 0, Qt::AlignHCenter);
    layout->addSpacing(postStatePx(16_h));
    // The tap keeps its own copy of the callback and does not reach through this widget. The test
    // inside matters because calling an empty std::function throws.
    const std::function<void()> onRefresh = m_params.onRefresh;
    m_refresh = new WContainer({ .child = new WText(wTr(Msg::commonRefresh),
                                     { .style = myTextTheme().mainbodyMedium.copyWith(
                                           { .fontSize = 12_sp, .color = WColors::white.withOpacity(0.8) }) }),
        .onTap =
            [onRefresh] {
                if (onRefresh)
                    onRefresh();
            },
        .radius = m_params.refreshRadius,
        .color = WColor(0xFF1C1C1E),
        .padding = m_params.refreshPadding });
    m_refresh->setObjectName(QStringLiteral("refresh"));
    layout->addWidget(m_refresh, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return postStateBlack(column);
}

QWidget* PostStateBody::buildFailed(const PostModel& post)
{
    // The server's message is used when both the payload and its message are present, even if the
    // text is empty; otherwise a general one stands in. Either is then inserted as "x" into the
    // error sentence.
    const QString message
        = (post.payload && post.payload->message) ? *post.payload->message : wTr(Msg::messageTmpError);
    m_error = new WText(wTr(Msg::messagesErrorX, { { QStringLiteral("x"), message } }),
        { .style = myTextTheme().mainbodyMedium.copyWith({ .color = WColors::white }),
            .textAlign = WTextAlign::center });
    m_error->setObjectName(QStringLiteral("error"));
    return postStateBlack(m_error);
}
