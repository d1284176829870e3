#include "shell/services/output_services.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/models/w_action_option.h"
#include "kit/ui/w_page_utils.h"
#include "kit/w_i18n.h"
#include "shell/services/service_placeholder_page.h"

#include <nlohmann/json.hpp>

#include <QWidget>

namespace {

QCoro::Task<std::optional<OutputServices::Options>> outputServicesAskToGoOn(QWidget* context, QString titleKey)
{
    std::vector<WActionOption> options {
        { .key = QStringLiteral("continue"), .label = wTr(Msg::commonContinue), .icon = std::nullopt }
    };
    QCoro::Task<std::optional<WActionOption>> asking
        = WPageUtils::showModalActionSheet(context, std::move(options), true, wTr(titleKey));
    const std::optional<WActionOption> chosen = co_await std::move(asking);
    if (!chosen)
        co_return std::nullopt;
    co_return OutputServices::Options::object();
}

} // namespace

QCoro::Task<std::optional<OutputServices::Options>> OutputServices::showPodcastConfigSheet(QWidget* context, QString)
{
    return outputServicesAskToGoOn(context, Msg::widgetsActionPopupPodcastTitle);
}

QCoro::Task<std::optional<OutputServices::Options>> OutputServices::showBrainrotConfigSheet(QWidget* context)
{
    return outputServicesAskToGoOn(context, Msg::widgetsActionPopupBrainrotTitle);
}

QCoro::Task<void> OutputServices::create(QWidget*, OutputKind, std::optional<NoteModel>, NotebookModel, OutputRequest)
{
    co_return;
}

QCoro::Task<void> OutputServices::refresh(QWidget*, NoteModel, bool)
{
    co_return;
}

QCoro::Task<void> OutputServices::checkLoading(QWidget*, QList<NoteModel>)
{
    co_return;
}

// Until the outputs subsystem lands its pages, each shows the note's title.
QWidget* OutputServices::buildNotePage(OutputKind kind, const NoteModel& note)
{
    Q_UNUSED(kind);
    return new ServicePlaceholderPage(note.title.value_or(QString()));
}

QCoro::Task<bool> OutputServices::showPodcastExportSheet(
    QWidget* context, NoteModel note, QList<WOptionItem> targets, ExportChoice onSelect)
{
    Q_UNUSED(context);
    Q_UNUSED(note);
    Q_UNUSED(targets);
    Q_UNUSED(onSelect);
    co_return false;
}

QCoro::Task<bool> OutputServices::showBrainrotExportSheet(
    QWidget* context, NoteModel note, QList<WOptionItem> targets, ExportChoice onSelect)
{
    Q_UNUSED(context);
    Q_UNUSED(note);
    Q_UNUSED(targets);
    Q_UNUSED(onSelect);
    co_return false;
}

QWidget* OutputServices::buildBrainrotPreviewDialog(const BrainrotModel& brainrot, const NoteModel& note)
{
    Q_UNUSED(brainrot);
    return new ServicePlaceholderPage(note.title.value_or(QString()));
}
