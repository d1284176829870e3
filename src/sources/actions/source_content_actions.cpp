#include "sources/actions/source_content_actions.h"

#include "kit/w_logger.h"
#include "sources/wizard/source_utils.h"

namespace {

std::shared_ptr<SourceContentActions>& contentActionsSlot()
{
    static std::shared_ptr<SourceContentActions> slot = std::make_shared<SourceContentActions>();
    return slot;
}

void contentActionsUnavailable(const char* action)
{
    SourceUtils::logger().warning(QStringLiteral("%1 is not available yet").arg(QLatin1String(action)));
}

} // namespace

void SourceContentActions::editSourceContent(QWidget*, const SourceModel&)
{
    contentActionsUnavailable("edit source");
}

void SourceContentActions::copySourceContent(QWidget*, const SourceModel&, bool, bool)
{
    contentActionsUnavailable("copy source");
}

void SourceContentActions::shareSourceContent(QWidget*, const SourceModel&, const NotebookModel&, bool, bool)
{
    contentActionsUnavailable("share source");
}

void SourceContentActions::shareSourceAudio(const SourceModel&)
{
    contentActionsUnavailable("share source audio");
}

SourceContentActions& SourceContentActions::instance()
{
    return *contentActionsSlot();
}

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
