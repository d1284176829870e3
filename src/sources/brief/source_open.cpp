/*
 * Opens a source's details, either as a desktop sub page or as a modal page, and waits for its
 * result. An action chosen on the page comes back through a callback into one dispatcher, which
 * maps its id to the matching SourceUtils handler.
 */
#include "kit/async/spawn.h"
#include "kit/ui/w_navigator_utils.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "sources/details/source_details_page.h"
#include "sources/store/source_provider.h"
#include "sources/wizard/source_utils.h"

#include <QPointer>

QCoro::Task<std::optional<QVariant>> SourceUtils::handleTapSource(
    QWidget* context, SourceModel source, NotebookModel notebook, bool asSubPage)
{
    if (SourceProvider* store = SourceProvider::find()) {
        // The source now selected for recording has no details to open: the call ends at once with
        // no result and no page built.
        const std::optional<SourceModel> recording = store->selectedAudioSource();
        if (recording && SourceProvider::getKey(*recording) == SourceProvider::getKey(source))
            co_return std::nullopt;
    }
    // The callback may run after the context widget is gone; the guard then passes on nullptr
    // instead of a dangling pointer.
    const QPointer<QWidget> guard(context);
    auto* page
        = new SourceDetailsPage(source, notebook, [guard, source, notebook](const TranscriptSheetResult& choice) {
              handleSourceDetailsAction(guard.data(), source, notebook, choice);
          });
    if (asSubPage) {
        QCoro::Task<std::optional<QVariant>> shown = showMacDesktopSubPage(context, page);
        co_return co_await std::move(shown);
    }
    QCoro::Task<std::optional<QVariant>> pushed = WNavigatorUtils::push(context, page, { .withModal = true });
    co_return co_await std::move(pushed);
}

void SourceUtils::handleSourceDetailsAction(
    QWidget* context, const SourceModel& source, const NotebookModel& notebook, const TranscriptSheetResult& choice)
{
    // Both export ids share the audio and ignore the timestamp and watermark flags. An unknown id
    // does nothing.
    const QString& id = choice.id;
    if (id == QLatin1String("copy"))
        handleCopySourceContent(context, source, choice.withTimestamp, choice.withWatermark);
    else if (id == QLatin1String("edit"))
        handleEditSourceContent(context, source);
    else if (id == QLatin1String("export") || id == QLatin1String("export_audio"))
        handleShareSourceAudio(source);
    else if (id == QLatin1String("share"))
        handleShareSourceContent(context, source, notebook, choice.withTimestamp, choice.withWatermark);
    else if (id == QLatin1String("add"))
        spawn(handleAddSourceImage(context, source), QStringLiteral("SourceUtils.addImage"));
}
