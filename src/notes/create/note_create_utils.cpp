/*
 * Turns a chosen note kind into a note. handleCreateNote collects the pinned sources and notes,
 * resolves a user template, builds one JSON request and then branches: to-dos are fetched, stored
 * through storeListNote and opened, quizzes, flash cards, podcasts and short videos go to
 * OutputServices, and the rest open a SummaryPage. A process-wide flag, cleared by a scope guard,
 * keeps creations from overlapping. Exceptions thrown once the overlay step begins become a toast,
 * while those from the earlier reads reach the caller.
 */
#include "notes/create/note_create_utils.h"

#include "data/extensions/note_model_extension.h"
#include "data/extensions/source_model_extension.h"
#include "data/net/rest/generation_apis.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_day_utils.h"
#include "kit/w_exception.h"
#include "kit/w_keys.h"
#include "notes/catalog/template_list.h"
#include "notes/generation/review_utils_extension.h"
#include "notes/pages/clip_summary_sheet.h"
#include "notes/pages/summary_page.h"
#include "notes/pages/todo_page.h"
#include "notes/store/note_provider.h"
#include "notes/store/template_provider.h"
#include "shell/services/note_services.h"
#include "shell/services/output_services.h"
#include "shell/services/source_services.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/store/source_provider.h"

#include <QPointer>

#include <nlohmann/json.hpp>

namespace NME = NoteModelExtension;
namespace NSME = NoteSourceModelExtension;

namespace {

using CreateJson = nlohmann::ordered_json;

constexpr int kCreateErrorToastMs = 5000;
constexpr qint64 kCreateReviewDelayMs = 2000;
constexpr qint64 kCreatePendingReviewDelayMs = 500;

// Returned by reference so that the guard, isCreating and resetForTests all work on one flag for
// the whole process.
bool& createFlag()
{
    static bool creating = false;
    return creating;
}

// Clears the re-entry flag on every way out of a creation that set it.
struct CreateFlagGuard {
    bool armed = false;
    void arm()
    {
        createFlag() = true;
        armed = true;
    }
    ~CreateFlagGuard()
    {
        if (armed)
            createFlag() = false;
    }
};

// Asks the source services for their current notebook, not the one handed to handleCreateNote. No
// current notebook gives nullopt, which the callers treat as having no audio source.
std::optional<SourceModel> createFirstSource()
{
    const SourceServices& sources = Services::get<SourceServices>();
    const std::optional<NotebookModel> notebook = sources.currentNotebook();
    if (!notebook)
        return std::nullopt;
    return sources.getSourceByNotebook(*notebook);
}

// Items that have no id yet are skipped, so ids 7, none and 9 give [7, 9]. Starting from array()
// makes an empty input go out as [] instead of null.
CreateJson createIdList(const QList<std::optional<qint64>>& ids)
{
    CreateJson list = CreateJson::array();
    for (const std::optional<qint64>& id : ids) {
        if (id)
            list.push_back(*id);
    }
    return list;
}

std::string createStd(const QString& text)
{
    return text.toStdString();
}

// Opens a page over the calling page as a modal route; does not wait for it to close.
void createPushModal(QWidget* context, QWidget* page)
{
    WNavigatorUtils::PushOptions options;
    options.withModal = true;
    spawn(WNavigatorUtils::push(context, page, options), QStringLiteral("NoteUtils.push"));
}

// Opens the streamed note page, which sends the request and owns the
// note from then on.
void createSummaryPage(QWidget* context, const ActionItem& action, NoteModel note, const CreateJson& request,
    NoteCreateUtils::LinkHandler contentLinkHandler)
{
    // The link handler reaches the page only when the first source is audio or YouTube; for other
    // sources, or none, the page gets an empty handler.
    std::optional<SourceModel> first = createFirstSource();
    SummaryPage::LinkHandler onTapLink;
    if (first && (NSME::isAudio(*first) || NSME::isYoutube(*first)))
        onTapLink = contentLinkHandler;
    NME::setStatByType(note, action.requestId());
    note.title = action.title;
    auto* page = new SummaryPage(note, &request, std::move(onTapLink));
    spawn(WNavigatorUtils::push(context, page), QStringLiteral("NoteUtils.summaryPage"));
}

} // namespace

// Announces the note the store returned, not the input, and only after the add has completed; a
// failed add throws past the announcement.
QCoro::Task<NoteModel> NoteCreateUtils::storeListNote(NoteModel note)
{
    NoteProvider* provider = NoteProvider::find();
    if (!provider)
        throw WException(QStringLiteral("error"), QStringLiteral("no note store"));
    QCoro::Task<NoteModel> adding = provider->add(std::move(note));
    NoteModel stored = co_await adding;
    WEventEmitterExtension::emitAddedNote(stored);
    co_return stored;
}

bool NoteCreateUtils::isCreating()
{
    return createFlag();
}

void NoteCreateUtils::resetForTests()
{
    createFlag() = false;
}

QCoro::Task<void> NoteCreateUtils::handleCreateNote(QWidget* context, ActionItem action, NotebookModel notebook,
    LinkHandler contentLinkHandler, bool isAction, std::optional<TemplateModel> template_)
{
    QPointer<QWidget> page(context);
    // 1. The notebook's sources in use and its pinned notes.
    QList<SourceModel> pinnedSources;
    if (const SourceProvider* sources = WKeys::instance().holder<SourceProvider>())
        pinnedSources = sources->getPinnedSourcesByNotebook(notebook);
    QList<NoteModel> pinnedNotes;
    if (QPointer<NoteProvider> notes = NoteProvider::find()) {
        QCoro::Task<QList<NoteModel>> reading = notes->getPinnedNotesByNotebook(notebook);
        pinnedNotes = co_await reading;
    }
    // 2. A user template: the one the entry stands for, and the built-in road it may take.
    std::optional<TemplateModel> matched;
    // Ids are compared as decimal text, so a template with id 42 matches action id "42"; templates
    // without an id are passed over.
    if (action.isCustomized) {
        if (TemplateProvider* templates = TemplateProvider::find()) {
            for (const TemplateModel& candidate : templates->list()) {
                if (candidate.id && QString::number(*candidate.id) == action.id) {
                    matched = candidate;
                    break;
                }
            }
        }
        // Must follow the search: mapping may replace the action by a built-in one whose id no
        // longer names the template. The template found above still supplies its language and
        // content.
        action = TemplateList::instance().mapAction(action);
    }
    // 3. One creation at a time.
    if (createFlag())
        co_return;

    // 4. The request.
    const bool local = notebook.is_local.value_or(false);
    QList<std::optional<qint64>> sourceIds;
    for (const SourceModel& source : pinnedSources)
        sourceIds.append(source.id);
    QList<std::optional<qint64>> noteIds;
    for (const NoteModel& note : pinnedNotes)
        noteIds.append(note.id);
    // A local notebook sends nid -1 even if it has an id; any other sends its id, or null when it
    // has none.
    CreateJson request = {
        { "v", 3 },
        { "type", createStd(action.requestId()) },
        { "sources", createIdList(sourceIds) },
        { "notes", createIdList(noteIds) },
        { "nid", local ? CreateJson(-1) : (notebook.id ? CreateJson(*notebook.id) : CreateJson(nullptr)) },
        { "link", true },
    };
    // Also covers a template mapped to a built-in kind. If the template has no language the key is
    // left out here, whereas a customized action below sends it as null.
    if (matched && matched->lang)
        request["language"] = createStd(*matched->lang);
    if (template_)
        request["template_type"] = template_->type ? CreateJson(createStd(*template_->type)) : CreateJson(nullptr);
    if (action.isCustomized) {
        request["is_customized"] = true;
        request["prompt"] = createStd(action.prompt);
        request["language"] = matched && matched->lang ? CreateJson(createStd(*matched->lang)) : CreateJson(nullptr);
    }
    if (local) {
        request["is_setup"] = true;
        request["setup_id"] = notebook.share_stat ? CreateJson(*notebook.share_stat) : CreateJson(nullptr);
    }
    // Nothing suspends between the flag test and arm(), so two calls that both waited for pinned
    // notes cannot both pass. The guard sits outside the try block and therefore holds the flag
    // through the error toast too.
    CreateFlagGuard guard;
    guard.arm();

    try {
        // 5. The detailed overlay.
        WLoadingUtils::showLoadingWithDetails();
        // 6. The new note.
        NoteModel note;
        note.nid = notebook.id;
        if (local) {
            const WDateTime now = WDateTime::fromMillisecondsSinceEpoch(WDayUtils::now());
            note.created_time = now;
            note.updated_time = now;
            note.is_local = true;
        }
        // 7. The road of the kind. Quizzes and flash cards are the outputs' own, with the
        // request as it stands.
        if (action.isQuiz() || action.isFlash()) {
            // The body is a copy in shared, constant storage, so it does not depend on this
            // coroutine's own request staying alive. For a mapped template, the language and
            // content of the user's entry travel along.
            OutputRequest handing {
                .body = std::make_shared<const CreateJson>(request),
                .askOptions = isAction,
                .language = matched ? matched->lang : std::nullopt,
                .input = matched ? matched->content : std::nullopt,
            };
            QCoro::Task<void> making = Services::get<OutputServices>().create(
                page, action.isQuiz() ? OutputKind::quiz : OutputKind::flash, note, notebook, std::move(handing));
            co_await std::move(making);
            co_return;
        }
        const bool listRoad = action.isTodo();
        bool timerWasPending = false;
        if (listRoad) {
            // Read before the cancel, because afterwards isActive() is false. The cancel keeps the
            // first-review prompt from interrupting the work, and the remembered state picks the
            // prompt in step 8.
            timerWasPending = ReviewUtilsExtension::isActive();
            ReviewUtilsExtension::clearSetupReview();
        }

        if (action.isTodo()) {
            QCoro::Task<QList<TodoModel>> asking = QuizApis::createTodo(request);
            const QList<TodoModel> items = co_await asking;
            NME::setStatByType(note, action.id);
            NME::setLazyTodoList(note, items);
            note.title = NME::detailsDisplayTitle(note);
            QCoro::Task<NoteModel> storing = NoteCreateUtils::storeListNote(note);
            const NoteModel stored = co_await storing;
            createPushModal(page, new TodoPage(stored));
        } else if (action.isBrainrot() || action.isPodcast()) {
            // These kinds receive the note and notebook but not the request. Unlike the awaited
            // quiz road they are spawned, so the flag clears at once and another creation may
            // start while they run.
            WLoadingUtils::dismiss();
            if (action.isBrainrot())
                spawn(Services::get<OutputServices>().create(page, OutputKind::brainrot, note, notebook),
                    QStringLiteral("NoteUtils.brainrot"));
            else
                spawn(Services::get<OutputServices>().create(page, OutputKind::podcast, note, notebook),
                    QStringLiteral("NoteUtils.podcast"));
            co_return;
        } else {
            if (action.isCustomized) {
                Output output = NME::lazyData(note);
                // Action ids are text: "42" becomes template id 42, while text that is no number
                // leaves the field unset.
                bool isNumber = false;
                const qint64 templateId = action.id.toLongLong(&isNumber);
                output.template_id = isNumber ? std::optional(templateId) : std::nullopt;
                output.template_type = template_ ? template_->type : std::nullopt;
                NME::setLazyData(note, output);
            } else if (isAction) {
                // A recording may be cut to a stretch before the note is made of it.
                std::optional<SourceModel> first = createFirstSource();
                if (first && NSME::isAudio(*first)) {
                    QCoro::Task<qint64> measuring = SourceTraits::getLocalAudioDuration(*first);
                    const qint64 duration = co_await measuring;
                    QCoro::Task<std::optional<QString>> locating = SourceTraits::getPlayableAudioPath(*first);
                    std::optional<QString> path = co_await locating;
                    // Web addresses are dropped, so the sheet gets local paths only. With duration
                    // 0 and an https path nothing is left to cut by: the sheet is skipped and the
                    // request goes out without "clip".
                    if (path && (path->startsWith(QLatin1String("http://")) || path->startsWith(QLatin1String("https://"))))
                        path.reset();
                    if (duration > 0 || path) {
                        WLoadingUtils::dismiss();
                        QCoro::Task<std::optional<ClipSummarySheet::Range>> choosing
                            = ClipSummarySheet::show(page, duration, path);
                        const std::optional<ClipSummarySheet::Range> range = co_await choosing;
                        // Cancelling ends the creation without a note. The overlay is already down
                        // and the guard clears the flag.
                        if (!range)
                            co_return;
                        request["clip"] = { createStd(WDayUtils::convertMsToTimeline(qint64(range->first))),
                            createStd(WDayUtils::convertMsToTimeline(qint64(range->second))) };
                        WLoadingUtils::showLoadingWithDetails();
                    }
                }
            }
            // Returns once the push is spawned, so the flag does not stay set for the length of
            // the stream.
            createSummaryPage(page, action, note, request, contentLinkHandler);
        }

        // 8. Finished list work may lead to a review prompt.
        if (listRoad)
            ReviewUtilsExtension::countAndReview(timerWasPending, kCreatePendingReviewDelayMs, kCreateReviewDelayMs);
        // 9.
        WLoadingUtils::dismiss();
    } catch (...) {
        // Showing the toast can throw as well; that second exception is reported here so that it
        // does not escape to the caller.
        try {
            WLoadingUtils::showToast(WException::from(std::current_exception()).message, kCreateErrorToastMs);
        } catch (...) {
            reportUncaughtError(std::current_exception(), QStringLiteral("NoteUtils.handleCreateNote"));
        }
    }
}
