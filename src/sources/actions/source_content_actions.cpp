/*
 * Routes requests to edit, copy or share a source from the static SourceUtils handlers through one
 * replaceable object to SourceContentFlows. The default object starts each flow with spawn and
 * returns at once, so callers learn neither its end nor its result. Re-transcription does not pass
 * through that object: it is a task the caller can await.
 */
#include "sources/actions/source_content_actions.h"

#include "kit/async/spawn.h"
#include "kit/w_logger.h"
#include "sources/actions/source_content_flows.h"
#include "sources/job/source_job.h"
#include "sources/job/source_job_item.h"
#include "sources/wizard/source_utils.h"

namespace {

// Made on first use, so it does not depend on the order in which static objects are initialised.
// It returns a reference so that setInstance can swap the pointer itself.
std::shared_ptr<SourceContentActions>& contentActionsSlot()
{
    static std::shared_ptr<SourceContentActions> slot = std::make_shared<SourceContentActions>();
    return slot;
}

} // namespace

// The flow takes the source by value, so the caller's object may go while the sheet is still open.
void SourceContentActions::editSourceContent(QWidget* context, const SourceModel& source)
{
    spawn(SourceContentFlows::editSourceContent(context, source), QStringLiteral("SourceUtils.handleEditSourceContent"));
}

void SourceContentActions::copySourceContent(
    QWidget* context, const SourceModel& source, bool withTimestamp, bool withWatermark)
{
    spawn(SourceContentFlows::copySourceContent(context, source, withTimestamp, withWatermark),
        QStringLiteral("SourceUtils.handleCopySourceContent"));
}

void SourceContentActions::shareSourceContent(QWidget* context, const SourceModel& source,
    const NotebookModel& notebook, bool withTimestamp, bool withWatermark)
{
    spawn(SourceContentFlows::shareSourceContent(context, source, notebook, withTimestamp, withWatermark),
        QStringLiteral("SourceUtils.handleShareSourceContent"));
}

void SourceContentActions::shareSourceAudio(const SourceModel& source)
{
    spawn(SourceContentFlows::shareSourceAudio(source), QStringLiteral("SourceUtils.handleShareSourceAudio"));
}

// The reference may dangle after the next setInstance, which drops the slot's hold on the old
// object; fetch it anew for each call instead of keeping it.
SourceContentActions& SourceContentActions::instance()
{
    return *contentActionsSlot();
}

// Null is replaced by a fresh default, so the slot is never empty and instance() can dereference
// it without a test.
void SourceContentActions::setInstance(std::shared_ptr<SourceContentActions> actions)
{
    contentActionsSlot() = actions ? std::move(actions) : std::make_shared<SourceContentActions>();
}

void SourceUtils::handleEditSourceContent(QWidget* context, const SourceModel& source)
{
    SourceContentActions::instance().editSourceContent(context, source);
}

void SourceUtils::handleCopySourceContent(
    QWidget* context, const SourceModel& source, bool withTimestamp, bool withWatermark)
{
    SourceContentActions::instance().copySourceContent(context, source, withTimestamp, withWatermark);
}

void SourceUtils::handleShareSourceContent(
    QWidget* context, const SourceModel& source, const NotebookModel& notebook, bool withTimestamp, bool withWatermark)
{
    SourceContentActions::instance().shareSourceContent(context, source, notebook, withTimestamp, withWatermark);
}

void SourceUtils::handleShareSourceAudio(const SourceModel& source)
{
    SourceContentActions::instance().shareSourceAudio(source);
}

// Failures are logged and swallowed, including those from building the job item, so an awaiting
// caller cannot tell failure from success.
QCoro::Task<void> SourceUtils::handleReTranscribe(SourceModel source)
{
    try {
        const std::optional<SourceJobItem> item = SourceJobItem::fromSource(source, true);
        // A source that yields no job item ends here without a message.
        if (!item)
            co_return;
        QCoro::Task<void> running = SourceJob::instance().processImmediately(*item, true);
        co_await std::move(running);
    } catch (...) {
        logger().warning(QStringLiteral("re-transcription failed: ") + describeError(std::current_exception()));
    }
}
