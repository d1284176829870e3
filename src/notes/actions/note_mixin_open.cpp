/*
 * Opens the view that fits a note when its card is tapped. The note's kind picks one branch: a
 * page, a preview dialog or a picture preview. Pages go through openPushNotePage, which alone
 * looks at asSubPage. Every view that is opened is awaited, so the returned task does not finish
 * before that call does.
 */
#include "notes/actions/note_mixin.h"

#include "data/extensions/note_model_extension.h"
#include "kit/ui/w_navigator_utils.h"
#include "notes/model/note_share_links.h"
#include "notes/pages/summary_page.h"
#include "notes/pages/todo_page.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/services/output_services.h"
#include "sources/details/image_preview_page.h"

namespace NME = NoteModelExtension;

namespace {

// The note page as an in-window sub page, or as a modal route over the navigator.
QCoro::Task<void> openPushNotePage(QWidget* context, bool asSubPage, QWidget* page)
{
    if (asSubPage) {
        co_await showMacDesktopSubPage(context, page);
        // Without this return the same page would also be pushed as a modal route.
        co_return;
    }
    WNavigatorUtils::PushOptions options;
    options.withModal = true;
    co_await WNavigatorUtils::push(context, page, options);
}

} // namespace

// The tests run in order and the first match wins; a note that matches none gets a SummaryPage.
// linkHandler is used only there, and asSubPage has no effect on the short video dialog or the
// picture preview.
QCoro::Task<void> NoteMixin::handleTapNoteCard(
    NoteModel note, bool asSubPage, std::function<void(const QString& link)> linkHandler)
{
    QWidget* context = m_host;
    OutputServices& outputs = Services::get<OutputServices>();
    if (NME::isTodo(note)) {
        co_await openPushNotePage(context, asSubPage, new TodoPage(note));
    } else if (NME::isBrainrot(note)) {
        // A short video without its payload has nothing to preview.
        if (const std::optional<BrainrotModel> brainrot = NME::lazyBrainrot(note))
            co_await WNavigatorUtils::showDialog(context, outputs.buildBrainrotPreviewDialog(*brainrot, note));
    } else if (NME::isPodcast(note)) {
        co_await openPushNotePage(context, asSubPage, outputs.buildNotePage(OutputKind::podcast, note));
    } else if (NME::isMindmap(note) || NME::isChart(note)) {
        // Cached under the stored address: the signed one changes with every signing.
        const auto mindmap = NME::lazyMindmap(note);
        const QString url = NoteSharing::mindmapUrl(note);
        QList<ImageItem> pictures(1);
        pictures[0].url = url;
        // Without a stored address the cache key stays as ImageItem sets it.
        if (mindmap && mindmap->url && !mindmap->url->isEmpty())
            pictures[0].cacheKey = *mindmap->url;
        QCoro::Task<void> previewing = ImagePreviewPage::open(context, std::move(pictures), 0, false);
        co_await std::move(previewing);
    } else if (NME::isFlash(note)) {
        co_await openPushNotePage(context, asSubPage, outputs.buildNotePage(OutputKind::flash, note));
    } else if (NME::isQuiz(note)) {
        co_await openPushNotePage(context, asSubPage, outputs.buildNotePage(OutputKind::quiz, note));
    } else {
        co_await openPushNotePage(context, asSubPage, new SummaryPage(note, nullptr, std::move(linkHandler)));
    }
}
