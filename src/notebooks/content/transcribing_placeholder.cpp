/*
 * Shows how far a source has come on its way to a transcript, and offers a refresh button. The
 * static helpers turn the source, the state of SourceJob and the current second into a heading,
 * text lines, an estimate in minutes and a bar value. The constructor builds the fixed widgets
 * once; after that redraw, run by a one-second timer and by setSource, updates the bar and
 * replaces the text lines only when they differ. The free coroutine refreshTranscribe starts or
 * reruns the job for a source and gives the user feedback on it.
 */
#include "notebooks/content/transcribing_placeholder.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_auto_refresh_mixin.h"
#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "notebooks/content/progress_bar.h"
#include "sources/job/source_job.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/store/source_provider.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/widgets/w_text.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Folds everything outside 1 to 4 into 0, so a missing source, a missing payload and an unknown
// status such as 7 all take the default branch of linesFor.
qint64 placeholderStage(const std::optional<SourceModel>& source)
{
    if (!source || !source->payload)
        return 0;
    const qint64 status = source->payload->audio_status.value_or(0);
    return status >= 1 && status <= 4 ? status : 0;
}

} // namespace

TranscribingPlaceholder::UploadWait TranscribingPlaceholder::uploadWaitOf(const std::optional<SourceModel>& source)
{
    if (!source)
        return UploadWait::none;
    const QString key = SourceProvider::getKey(*source);
    const SourceJob& job = SourceJob::instance();
    // The timer only matters for an upload that is waiting: with a timer it counts as retrying,
    // without one as stopped.
    if (!job.uploadWaiting(key))
        return UploadWait::none;
    return job.hasTimer(key) ? UploadWait::retrying : UploadWait::stopped;
}

TranscribingPlaceholder::Lines TranscribingPlaceholder::linesFor(
    const std::optional<SourceModel>& source, int secondOfMinute, UploadWait wait)
{
    // The group keys of a waiting upload lie below every stage.
    if (wait == UploadWait::retrying)
        return { Msg::detailsSourceWaitingToUpload, { Msg::detailsSourceWaitingToUpload1, Msg::detailsSourceWaitingToUpload2 },
            -1 };
    if (wait == UploadWait::stopped)
        return { Msg::detailsSourceWaitingToUpload, { Msg::detailsSourceWaitingToUpload1, Msg::detailsSourceWaitingToUpload3 },
            -2 };
    const qint64 stage = placeholderStage(source);
    // The raw status goes into the result, while the folded stage only picks the text. A status
    // that moves from 0 to 7 therefore keeps the same words but still counts as a change in
    // redraw.
    const qint64 key = source && source->payload ? source->payload->audio_status.value_or(0) : 0;
    const QLatin1StringView transcribing = Msg::detailsSourceTranscribing;
    const QList<QLatin1StringView> uploading = { Msg::detailsSourceUploading1, Msg::detailsSourceUploading2 };
    switch (stage) {
    case 1:
        return { Msg::detailsSourceCompressingDots, { Msg::detailsSourceCompressing1, Msg::detailsSourceCompressing2 },
            key };
    case 2:
        return { Msg::detailsSourceUploadingDots, uploading, key };
    case 3:
        return { transcribing, uploading, key };
    case 4: {
        // Halves round away from zero: seconds 5-14 give 1, 15-24 give 2, ...
        const long tenth = std::lround(secondOfMinute / 10.0);
        // Even values show two lines, odd values one, so the text swaps every ten seconds. Seconds
        // 55-59 give 6 and seconds 0-4 give 0, both even, so the swap keeps its rhythm across the
        // turn of the minute.
        if (tenth % 2 == 0)
            return { transcribing, { Msg::detailsSourceTranscribing1, Msg::detailsSourceTranscribing2 }, key };
        return { transcribing, { Msg::detailsSourceTranscribing3 }, key };
    }
    default:
        return { transcribing, { Msg::detailsNotebookRefreshTranscribe }, key };
    }
}

int TranscribingPlaceholder::estimatedMinutes(const std::optional<SourceModel>& source)
{
    if (!source)
        return 5;
    // Rounds up twice: 3600 seconds are 60 minutes, times 2.7 is 162, divided by 60 is 2.7, which
    // becomes 3. A missing payload or duration counts as 10 seconds and ends at 1.
    const double seconds = double(source->payload ? source->payload->duration.value_or(10) : 10);
    const int minutes = int(std::ceil(std::ceil(seconds / 60.0) * 2.7 / 60.0));
    // A duration of zero would give 0 minutes, so the estimate is held at 1 or more.
    return std::max(minutes, 1);
}

double TranscribingPlaceholder::progressOf(const std::optional<SourceModel>& source)
{
    return source ? SourceTraits::transcribingProcess(*source) : 0.2;
}

TranscribingPlaceholder::TranscribingPlaceholder(
    std::optional<SourceModel> source, std::function<void()> onRefresh, QWidget* parent)
    : QWidget(parent)
    , m_source(std::move(source))
    , m_onRefresh(std::move(onRefresh))
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* content = new QWidget;
    content->setFixedWidth(int(screen.w(272)));
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(int(screen.h(8)));

    WTextStyle headingStyle = myTextTheme().titleLarge;
    headingStyle.color = myColorTheme().text.withOpacity(0.5);
    m_heading = new WText(QString(), { .style = headingStyle, .textAlign = WTextAlign::center });
    m_column->addWidget(m_heading);
    m_column->addSpacing(int(screen.h(4)));
    // The line group is rebuilt in place (index 2) when the stage or the alternation changes.
    m_lineGroup = new QWidget;
    m_column->addWidget(m_lineGroup);
    m_column->addSpacing(int(screen.h(12)));
    // Reads the member, since the constructor's parameter has already been moved from.
    m_bar = new ProgressBar(progressOf(m_source));
    m_column->addWidget(m_bar);
    m_column->addSpacing(int(screen.h(16)));
    auto* button = new TButton({ .type = TButtonTypes::smallSolidButton,
        .child = new WText(wTr(Msg::commonRefresh), { .style = myTextTheme().buttonMedium }),
        .onTap = [this] {
            if (m_onRefresh)
                m_onRefresh();
        } });
    m_column->addWidget(button, 0, Qt::AlignHCenter);

    // Centred by stretches, not by alignment: an aligned item's height is asked for the whole
    // row's width, so text that wraps at the card's width would get the height of fewer lines.
    auto* frame = new QWidget;
    frame->setFixedWidth(int(screen.w(280)));
    auto* frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addStretch(1);
    frameLayout->addWidget(content);
    frameLayout->addStretch(1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(frame);
    row->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    // The timer is needed besides setSource because the lines also depend on the clock and on the
    // upload state in SourceJob, and neither of these announces a change here.
    m_refresher = new WAutoRefreshMixin(this, std::chrono::milliseconds(1000), [this] { redraw(); });
    // Has to come after the heading, line group and bar exist, as it writes to all three. It also
    // fills the heading, which was created empty, without waiting for the first tick.
    redraw();
}

void TranscribingPlaceholder::setSource(std::optional<SourceModel> source)
{
    m_source = std::move(source);
    redraw();
}

void TranscribingPlaceholder::redraw()
{
    const int second = QDateTime::fromMSecsSinceEpoch(WDayUtils::now()).time().second();
    const UploadWait wait = uploadWaitOf(m_source);
    Lines lines = linesFor(m_source, second, wait);
    // A waiting upload makes no progress: no bar then.
    m_bar->setVisible(wait == UploadWait::none);
    // Set before the early return below, so the bar keeps moving while the text stays the same.
    m_bar->setValue(progressOf(m_source));
    // The flag lets the first call through whatever the default Lines hold. Later calls rebuild
    // only on a difference, which spares new widgets on every tick.
    if (m_linesBuilt && lines.heading == m_lines.heading && lines.lines == m_lines.lines && lines.stage == m_lines.stage)
        return;
    m_linesBuilt = true;
    m_lines = std::move(lines);
    m_heading->setText(wTr(m_lines.heading));

    auto* group = new QWidget;
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(WScreenUtil::instance().h(4)));
    WTextStyle lineStyle = myTextTheme().mainbodyMedium;
    lineStyle.color = myColorTheme().text.withOpacity(0.4);
    const int minutes = estimatedMinutes(m_source);
    for (const QLatin1StringView key : m_lines.lines)
        layout->addWidget(new WText(wTrCount(key, minutes), { .style = lineStyle, .textAlign = WTextAlign::center }));
    // The layout hands back the item that held the old group and no longer owns it, so it is
    // deleted here. Deleting the item leaves the old widget alive, which is why that is disposed
    // of separately.
    QLayoutItem* replaced = m_column->replaceWidget(m_lineGroup, group);
    delete replaced;
    m_lineGroup->deleteLater();
    // The next rebuild looks the group up by this pointer, so it must name the widget now in the
    // layout.
    m_lineGroup = group;
}

// Takes the source by value, so the coroutine holds its own copy while it is suspended and does
// not depend on the caller's object.
QCoro::Task<void> refreshTranscribe(std::optional<SourceModel> first)
{
    if (!first)
        co_return;
    // A source that cannot be turned into a job item ends the refresh without any message.
    const std::optional<SourceJobItem> item = SourceJobItem::fromSource(*first);
    if (!item)
        co_return;
    // Without a transcribe value the job is started in the background and not awaited; the toast
    // tells the user and the coroutine ends at once.
    if (!first->payload || !first->payload->transcribe) {
        spawn(SourceJob::instance().process(*item), QStringLiteral("notebook.refreshTranscribe"));
        WLoadingUtils::showToast(wTr(Msg::pageDetailsTranscribingHint));
        co_return;
    }
    // From here the user waits behind the loading indicator until the job has finished.
    WLoadingUtils::showLoading(true);
    try {
        QCoro::Task<void> running = SourceJob::instance().processImmediately(*item, false);
        co_await running;
    } catch (...) {
        // Nothing to tell: the source keeps its state and the next refresh tries again.
    }
    // Reached after success and after an exception alike, because the handler above swallows it;
    // an escaping exception would leave the indicator up.
    WLoadingUtils::dismiss();
}
