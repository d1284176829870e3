#include "notebooks/actions/notebook_utils.h"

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
#include "notebooks/store/notebook_display_title.h"
#include "shell/services/export_services.h"
#include "shell/services/output_services.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/model/source_export_texts.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace {

using Json = nlohmann::ordered_json;

// Each step runs under its own cancellable indicator with its own token; the cancel fails the
// step with the kit's cancel error. Plain functions: GCC 12 mishandles temporaries of this call
// inside a coroutine.
QCoro::Task<std::optional<QString>> nbPublishPdfText(SourceModel source)
{
    const WCancelTokenPtr token = WCancelToken::create();
    return WLoadingUtils::showAsyncLoading(
        [source, token](WAsyncLoadingContextPtr) { return SourceTraits::getPdfFileContent(source, token); },
        std::nullopt, std::nullopt, [token] { token->cancel(); });
}

QCoro::Task<Json> nbPublishOutline(Json options)
{
    const WCancelTokenPtr token = WCancelToken::create();
    Json body;
    body["data"] = std::move(options);
    return WLoadingUtils::showAsyncLoading(
        [body, token](WAsyncLoadingContextPtr) { return PublishPostApis::createOutline(body, token); }, std::nullopt,
        std::nullopt, [token] { token->cancel(); });
}

QCoro::Task<PostModel> nbPublishCreatePost(Json body)
{
    const WCancelTokenPtr token = WCancelToken::create();
    return WLoadingUtils::showAsyncLoading(
        [body, token](WAsyncLoadingContextPtr) {
            return PublishPostApis::create(body, { .cancelToken = token, .maxRetry = 0 });
        },
        std::nullopt, std::nullopt, [token] { token->cancel(); });
}

// The options of the post type's sheet; none when dismissed.
QCoro::Task<std::optional<Json>> nbPublishOptions(QWidget* context, PostType::Value type, bool isInfographic)
{
    const std::shared_ptr<OutputServices> outputs = Services::shared<OutputServices>();
    switch (type) {
    case PostType::slide:
    case PostType::image:
        co_return co_await outputs->showSlideConfigSheet(context, isInfographic);
    case PostType::podcast:
        co_return co_await outputs->showPodcastConfigSheet(context, wTr(Msg::utilsNotebookPodcast));
    case PostType::blog:
        co_return co_await outputs->showBlogConfigSheet(context);
    case PostType::brainrot:
        co_return co_await outputs->showBrainrotConfigSheet(context);
    }
    co_return std::nullopt;
}

// Asks for the outline and lets the user edit it; false when the flow ends there.
QCoro::Task<bool> nbPublishAddOutline(QWidget* context, Json& options)
{
    Json answer = co_await nbPublishOutline(options);
    std::optional<QString> outline;
    if (answer.contains("outline") && answer["outline"].is_string())
        outline = QString::fromStdString(answer["outline"].get<std::string>());
    QStringList outlineList;
    if (answer.contains("outline_list") && answer["outline_list"].is_array()) {
        for (const Json& entry : answer["outline_list"])
            if (entry.is_string())
                outlineList.append(QString::fromStdString(entry.get<std::string>()));
    }
    const std::shared_ptr<OutputServices> outputs = Services::shared<OutputServices>();
    std::optional<QString> edited;
    if (outlineList.isEmpty())
        edited = co_await outputs->showOutlineSheet(context, outline.value_or(QString()));
    else
        edited = co_await outputs->showOutlineListSheet(context, outlineList);
    if (!edited || edited->trimmed().isEmpty())
        co_return false;
    for (auto it = answer.begin(); it != answer.end(); ++it)
        if (it.key() != "outline_list")
            options[it.key()] = it.value();
    options["outline"] = edited->toStdString();
    co_return true;
}

} // namespace

QCoro::Task<void> NotebookUtils::handlePublish(
    QWidget* context, NotebookModel notebook, std::optional<QString> type, bool isInfographic)
{
    const std::optional<SourceModel> source = firstSource(notebook);
    if (!source)
        co_return;
    const std::shared_ptr<ExportServices> exporter = Services::shared<ExportServices>();
    const std::optional<PublishProfileModel> profile = co_await exporter->initPublishProfile();
    if (!profile) {
        const bool created = co_await exporter->showPublishNamespacePage(context);
        if (!created)
            co_return;
    }
    QWidget* navigator = WKeys::instance().navigatorKey.currentWidget();
    QWidget* sheetContext = navigator ? navigator : context;
    try {
        std::optional<QString> content;
        if (SourceTraits::isPdfFile(*source))
            content = co_await nbPublishPdfText(*source);
        else
            content = SourceTraits::getContentToCopy(*source, false);
        const QString text = content.value_or(QString());
        if (text.isEmpty()) {
            WLoadingUtils::showToast(wTr(Msg::utilsNotebookNothingToPublish));
            co_return;
        }
        const qint64 minimum = ConfigProviderExtension::inForce().minPublishContentLength();
        if (text.size() < minimum) {
            WLoadingUtils::showToast(wTrCount(Msg::utilsNotebookContentTooShort, minimum));
            co_return;
        }
        if (!type)
            type = co_await exporter->showPublishOptionsSheet(sheetContext);
        if (!type)
            co_return;
        const PostType::Value postType = PostType::fromString(*type);
        std::optional<Json> options = co_await nbPublishOptions(sheetContext, postType, isInfographic);
        if (!options)
            co_return;
        (*options)["original_text"] = text.toStdString();
        if (!options->contains("language"))
            (*options)["language"] = WLocaleUtils::instance().languageTag().toStdString();
        if (postType == PostType::slide && !isInfographic) {
            const bool outlined = co_await nbPublishAddOutline(sheetContext, *options);
            if (!outlined)
                co_return;
        }
        Json body;
        body["title"] = NotebookTitles::getDisplayTitle(notebook).toStdString();
        body["snippet"] = notebook.snippet ? Json(notebook.snippet->toStdString()) : Json();
        body["nid"] = notebook.id ? Json(*notebook.id) : Json();
        body["sid"] = source->id ? Json(*source->id) : Json();
        body["type"] = int(postType);
        body["data"] = std::move(*options);
        const PostModel post = co_await nbPublishCreatePost(std::move(body));
        QCoro::Task<void> details = exporter->showPublishDetailsPage(sheetContext, post);
        co_await details;
    } catch (...) {
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
    }
}
