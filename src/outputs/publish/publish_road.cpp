/*
 * Publishes a notebook's first source as a post, leading the user through the needed sheets. The
 * order is profile, source text, post type, options, an outline for slides, the create request,
 * and the details page. Options travel through the flow as one JSON object that the steps add to,
 * and it becomes the request's "data" at the end. Any step may end the flow quietly when the user
 * dismisses it or the window it needs has gone; failures after the profile steps end in a toast.
 */
#include "outputs/publish/publish_road.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/models/post_model.h"
#include "data/net/rest/publish_post_apis.h"
#include "kit/net/w_cancel_token.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "kit/w_locale_utils.h"
#include "notebooks/actions/notebook_utils.h"
#include "notebooks/store/notebook_display_title.h"
#include "outputs/brainrot/brainrot_config_sheet.h"
#include "outputs/podcast/podcast_config_sheet.h"
#include "outputs/slides/blog_config_sheet.h"
#include "outputs/slides/outline_sheets.h"
#include "outputs/slides/slide_config_sheet.h"
#include "shell/services/export_services.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/model/source_export_texts.h"

#include <nlohmann/json.hpp>

#include <QPointer>

#include <memory>

namespace {

using Json = nlohmann::ordered_json;

// Each step runs under its own cancellable indicator with its own token; the cancel fails the
// step with the kit's cancel error. Plain functions: GCC 12 mishandles temporaries of this call
// inside a coroutine.
QCoro::Task<std::optional<QString>> publishPdfText(SourceModel source)
{
    // This function returns its task before the work is done, so the lambdas hold the source and
    // the token by value; references to these locals would dangle. Both lambdas share one token,
    // which is how the cancel reaches the running request.
    const WCancelTokenPtr token = WCancelToken::create();
    return WLoadingUtils::showAsyncLoading(
        [source, token](WAsyncLoadingContextPtr) { return SourceTraits::getPdfFileContent(source, token); },
        std::nullopt, std::nullopt, [token] { token->cancel(); });
}

QCoro::Task<Json> publishOutline(Json options)
{
    const WCancelTokenPtr token = WCancelToken::create();
    Json body;
    body["data"] = std::move(options);
    return WLoadingUtils::showAsyncLoading(
        [body, token](WAsyncLoadingContextPtr) { return PublishPostApis::createOutline(body, token); }, std::nullopt,
        std::nullopt, [token] { token->cancel(); });
}

QCoro::Task<PostModel> publishCreatePost(Json body)
{
    const WCancelTokenPtr token = WCancelToken::create();
    return WLoadingUtils::showAsyncLoading(
        [body, token](WAsyncLoadingContextPtr) {
            // No retries: repeating a create whose answer was lost could make a second post.
            return PublishPostApis::create(body, { .cancelToken = token, .maxRetry = 0 });
        },
        std::nullopt, std::nullopt, [token] { token->cancel(); });
}

// The post type an output is published as; none for the outputs that are not posts.
std::optional<PostType::Value> publishPostType(OutputKind kind)
{
    // The kinds are listed without a default, so a compiler that checks enum switches can point
    // out a newly added kind.
    switch (kind) {
    case OutputKind::slide:
        return PostType::slide;
    case OutputKind::infographic:
        return PostType::image;
    case OutputKind::podcast:
        return PostType::podcast;
    case OutputKind::blog:
        return PostType::blog;
    case OutputKind::brainrot:
        return PostType::brainrot;
    case OutputKind::quiz:
    case OutputKind::flash:
        break;
    }
    return std::nullopt;
}

// The options of the post type's sheet; none when dismissed.
QCoro::Task<std::optional<Json>> publishOptions(QWidget* context, PostType::Value type, bool isInfographic)
{
    switch (type) {
    case PostType::slide:
    case PostType::image:
        co_return co_await SlideConfigSheet::show(context, isInfographic);
    case PostType::podcast:
        // Publishing names its sheet and asks only for the podcast's own settings.
        co_return co_await PodcastConfigSheet::show(context, wTr(Msg::utilsNotebookPodcast), PodcastConfigMode::simple);
    case PostType::blog:
        co_return co_await BlogConfigSheet::show(context);
    case PostType::brainrot:
        co_return co_await BrainrotConfigSheet::show(context);
    }
    co_return std::nullopt;
}

// Asks for the outline and lets the user edit it; false when the flow ends there (also when
// `context` went while the outline was asked for).
QCoro::Task<bool> publishAddOutline(QPointer<QWidget> context, Json& options)
{
    // The request gets a copy, as options is still needed for the merge below. Since options is a
    // reference, the caller must keep the object alive until this task ends; publish() does so by
    // awaiting it at once.
    Json answer = co_await publishOutline(options);
    if (!context)
        co_return false;
    // A missing outline and one of another type are treated alike. contains() is asked first
    // because operator[] on a mutable object would insert the missing key.
    std::optional<QString> outline;
    if (answer.contains("outline") && answer["outline"].is_string())
        outline = QString::fromStdString(answer["outline"].get<std::string>());
    QStringList outlineList;
    if (answer.contains("outline_list") && answer["outline_list"].is_array()) {
        for (const Json& entry : answer["outline_list"])
            if (entry.is_string())
                outlineList.append(QString::fromStdString(entry.get<std::string>()));
    }
    std::optional<QString> edited;
    // A list with at least one string wins over the plain outline. Otherwise the text sheet opens,
    // empty if there was no outline either.
    if (outlineList.isEmpty())
        edited = co_await OutlineSheet::show(context, outline.value_or(QString()));
    else
        edited = co_await OutlineListSheet::show(context, outlineList);
    // An outline of nothing but spaces ends the flow like a dismissed sheet. Trimming serves the
    // test only; the text is stored as typed.
    if (!edited || edited->trimmed().isEmpty())
        co_return false;
    // The answer's other fields overwrite the options, and the edited text must come after them or
    // the server's outline would replace it. Options {"language":"en"} with the answer
    // {"outline":"A","outline_list":["A"],"n":1} and the edit "B" become
    // {"language":"en","outline":"B","n":1}.
    for (auto it = answer.begin(); it != answer.end(); ++it)
        if (it.key() != "outline_list")
            options[it.key()] = it.value();
    options["outline"] = edited->toStdString();
    co_return true;
}

} // namespace

QCoro::Task<void> PublishRoad::publish(QWidget* context, NotebookModel notebook, std::optional<OutputKind> kind)
{
    std::optional<PostType::Value> postType;
    // A quiz or flash output has no post type and ends here, before any request. With no kind at
    // all, the user picks the type later.
    if (kind) {
        postType = publishPostType(*kind);
        if (!postType)
            co_return;
    }
    const bool isInfographic = kind == OutputKind::infographic;
    const std::optional<SourceModel> source = NotebookUtils::firstSource(notebook);
    if (!source)
        co_return;
    // The shared pointer keeps the service alive in this coroutine's frame through all the waits.
    const std::shared_ptr<ExportServices> exporter = Services::shared<ExportServices>();
    // The page that asked, and later the window's navigator, may close at any wait.
    QPointer<QWidget> page(context);
    const std::optional<PublishProfileModel> profile = co_await exporter->initPublishProfile();
    if (!page)
        co_return;
    if (!profile) {
        const bool created = co_await exporter->showPublishNamespacePage(context);
        if (!created)
            co_return;
    }
    // Later sheets open on the window's navigator, so the flow goes on if the asking page closes.
    // The page serves only when there is no navigator; if both are gone the pointer is null, which
    // is tested before the first sheet.
    QWidget* navigator = WKeys::instance().navigatorKey.currentWidget();
    QPointer<QWidget> sheetContext(navigator ? navigator : page.data());
    try {
        std::optional<QString> content;
        // PDF text needs a wait under the overlay; other sources give theirs at once. No content
        // counts as empty text below.
        if (SourceTraits::isPdfFile(*source))
            content = co_await publishPdfText(*source);
        else
            content = SourceTraits::getContentToCopy(*source, false);
        const QString text = content.value_or(QString());
        if (text.isEmpty()) {
            WLoadingUtils::showToast(wTr(Msg::utilsNotebookNothingToPublish));
            co_return;
        }
        const qint64 minimum = ConfigProviderExtension::inForce().minPublishContentLength();
        // size() counts UTF-16 units, so a character outside the basic plane counts as two. With a
        // minimum of 100, a text of 99 is turned away and one of 100 passes.
        if (text.size() < minimum) {
            WLoadingUtils::showToast(wTrCount(Msg::utilsNotebookContentTooShort, minimum));
            co_return;
        }
        if (!sheetContext)
            co_return;
        if (!postType) {
            const std::optional<QString> picked = co_await exporter->showPublishOptionsSheet(sheetContext);
            if (!picked)
                co_return;
            postType = PostType::fromString(*picked);
            if (!sheetContext)
                co_return;
        }
        std::optional<Json> options = co_await publishOptions(sheetContext, *postType, isInfographic);
        if (!options || !sheetContext)
            co_return;
        (*options)["original_text"] = text.toStdString();
        // A language chosen in the sheet is kept; the app's own is only the fallback.
        if (!options->contains("language"))
            (*options)["language"] = WLocaleUtils::instance().languageTag().toStdString();
        // The outline request sends the options as they stand, so the text and the language must
        // be in them by now. The call also writes the outline back into the same object.
        if (*postType == PostType::slide) {
            const bool outlined = co_await publishAddOutline(sheetContext, *options);
            if (!outlined)
                co_return;
        }
        Json body;
        body["title"] = NotebookTitles::getDisplayTitle(notebook).toStdString();
        body["snippet"] = notebook.snippet ? Json(notebook.snippet->toStdString()) : Json();
        body["nid"] = notebook.id ? Json(*notebook.id) : Json();
        body["sid"] = source->id ? Json(*source->id) : Json();
        body["type"] = int(*postType);
        // The options are moved out here, so they must not be read after this line.
        body["data"] = std::move(*options);
        const PostModel post = co_await publishCreatePost(std::move(body));
        // The post has been created by now; with the window gone, only its details page is left
        // out.
        if (!sheetContext)
            co_return;
        QCoro::Task<void> details = exporter->showPublishDetailsPage(sheetContext, post);
        co_await details;
    } catch (...) {
        // A step the user cancels arrives here too, as the kit's cancel error.
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
    }
}
