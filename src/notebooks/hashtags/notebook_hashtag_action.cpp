/*
 * Opens the hashtag editor for a notebook and writes the edited list back through the store. The
 * open function builds the page from the notebook's current tags, starts the push as a separate
 * task and returns. The page later calls the submit callback, which stores the list only if it
 * differs and then closes the page. That callback outlives the call that made it, so it holds
 * store and page through QPointers.
 */
#include "notebooks/hashtags/notebook_hashtag_action.h"

#include "data/extensions/notebook_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_navigator_utils.h"
#include "notebooks/hashtags/notebook_hashtag_page.h"
#include "notebooks/store/notebook_provider.h"
#include "shell/startup/settings_provider.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace {

using Json = nlohmann::ordered_json;

// The vocabulary is offered only while automatic tagging is on.
QStringList notebookHashtagOptions()
{
    SettingsProvider* settings = SettingsProvider::find();
    // Missing settings, missing data and an unset flag all count as off and give an empty list.
    if (!settings || !settings->settings() || !settings->settings()->data
        || !settings->settings()->data->tag_enabled.value_or(false))
        return {};
    return settings->tags();
}

} // namespace

QCoro::Task<void> NotebookHashtagAction::open(
    NotebookProvider& store, QWidget* context, NotebookModel notebook, bool isAdd)
{
    QPointer<NotebookProvider> self(&store);
    const QStringList tags = notebook.tag_list.value_or(QStringList());
    // The callback is built before the page it has to close, so it captures a shared slot that is
    // filled once the page exists.
    auto pageRef = std::make_shared<QPointer<NotebookHashtagPage>>();
    auto* page = new NotebookHashtagPage({
        .tags = tags,
        .options = notebookHashtagOptions(),
        .isAdd = isAdd,
        .onSubmit =
            [self, notebook, tags, pageRef](const QStringList& edited) {
                // List comparison includes the order, so a pure reordering is stored too.
                if (self && edited != tags) {
                    // The store's copy: a title that arrived while the editor was open stays.
                    NotebookModel latest = self->getLatest(notebook);
                    NotebookModelExtension::setTagList(latest, edited);
                    Json changes = Json::object();
                    changes["tags"] = NotebookModelExtension::toRequest(latest).value("tags", Json(""));
                    // Spawned rather than awaited, so the page closes below without waiting for
                    // the store.
                    spawn(self->partialUpdate(latest, std::move(changes)), QStringLiteral("NotebookHashtagPage.save"));
                }
                if (*pageRef)
                    (*pageRef)->closePage();
            },
    });
    *pageRef = page;
    WNavigatorUtils::PushOptions options;
    options.withModal = true;
    spawn(
        [context = QPointer<QWidget>(context), page, options]() -> QCoro::Task<void> {
            // The page was created without a parent, so when the context has gone before the push
            // nothing else would delete it.
            if (!context) {
                delete page;
                co_return;
            }
            QCoro::Task<std::optional<QVariant>> pushing = WNavigatorUtils::push(context, page, options);
            co_await pushing;
        },
        QStringLiteral("NotebookHashtagPage.open"));
    co_return;
}
