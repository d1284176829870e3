/*
 * Runs the sheet of quick actions that turn a notebook into notes. handleAI() shows the sheet and
 * holds `m_sheetShowing` while it is up; taps are resolved from row ids back to actions, then go
 * to handleQuickChatAction() to create a note or to handleEditQuickAction() to change or delete a
 * stored template. Note creation ends in handleQuizOrFlash(). The object can be destroyed during a
 * wait, so the coroutines hold a QPointer to it and test that before they go on with its members.
 */
#include "notebooks/details/details_quick_actions.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/source_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "notebooks/details/details_source_work.h"
#include "notebooks/details/details_state.h"
#include "notes/catalog/action_list.h"
#include "notes/catalog/template_list.h"
#include "notes/create/note_create_utils.h"
#include "notes/store/template_provider.h"
#include "notes/templates/template_page.h"
#include "shell/services/note_services.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/store/source_provider.h"
#include "ui_kit/sheets/t_draggable_menu_sheet.h"

#include <nlohmann/json.hpp>

#include <QFileInfo>

using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace {

std::optional<SourceModel> quickActionsFirstSource()
{
    SourceProvider* sources = SourceProvider::find();
    return sources ? sources->currentSource() : std::nullopt;
}

// A built-in kind whose options sheet asks for the part of the audio to use.
bool quickActionsTakesAudioPart(const ActionItem& action)
{
    // Quiz and flash are listed here but still get an options icon, because quickActionRows()
    // tests for them separately.
    static const QStringList without { QStringLiteral("todo"), QStringLiteral("flash"), QStringLiteral("quiz"),
        QStringLiteral("brainrot"), QStringLiteral("podcast"), QStringLiteral("template") };
    return !action.isCustomized && !without.contains(action.id);
}

} // namespace

DetailsQuickActions::DetailsQuickActions(
    const DetailsState& state, const QPointer<QWidget>& context, DetailsSourceWork& work, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_context(context)
    , m_work(work)
{
}

QCoro::Task<std::optional<DetailsQuickActions::TemplateChoice>> DetailsQuickActions::pickTemplate()
{
    // The picker reports a choice and then closes; only the last choice counts.
    auto picked = std::make_shared<std::optional<TemplateChoice>>();
    // The choice lives in a slot shared with the callback and is read after the sheet's task ends.
    // Closing the sheet without choosing leaves it empty.
    QCoro::Task<void> showing = Services::get<NoteServices>().showTemplateSheet(
        m_context, [picked](const TemplateModel& template_, const QString& kind) {
            *picked = TemplateChoice { template_, kind };
        });
    co_await showing;
    co_return *picked;
}

QCoro::Task<std::optional<TemplateModel>> DetailsQuickActions::editTemplate(TemplateModel template_)
{
    auto edited = std::make_shared<std::optional<TemplateModel>>();
    // The page reports its result and is then closed from the callback, which ends the push
    // awaited below. Leaving the page without a result returns nullopt.
    auto* page = new TemplatePage(std::move(template_), [edited](QWidget* context, const TemplateModel& result) {
        *edited = result;
        if (auto* shown = qobject_cast<TemplatePage*>(context))
            shown->closePage();
    });
    QCoro::Task<std::optional<QVariant>> pushing = WNavigatorUtils::push(m_context, page);
    co_await pushing;
    co_return *edited;
}

QList<WOptionItem> DetailsQuickActions::quickActionRows() const
{
    QList<WOptionItem> rows;
    const TemplateList& catalogue = TemplateList::instance();
    if (const TemplateProvider* templates = TemplateProvider::find()) {
        for (const TemplateModel& template_ : templates->list()) {
            const ActionItem action = TemplateModelExtension::toActionItem(template_);
            WOptionItem row;
            // The prefix keeps stored templates and built-in actions apart and tells actionOfRow()
            // which list to search: template 12 becomes "t_12", the built-in quiz "b_quiz".
            row.id = QStringLiteral("t_") + action.id;
            row.name = action.title;
            row.description = action.prompt;
            row.icon = action.icon;
            row.hasSubAction = true;
            const std::optional<ActionItem> base = catalogue.getActionItem(template_.type.value_or(QString()));
            // Editing is offered when the catalogue knows the template's type and marks it
            // editable. Deleting is offered for any stored template, which is why the row has
            // sub-actions in either case.
            if (base && base->isEditable)
                row.subActions.append({ QStringLiteral("edit"), QStringLiteral("pencil"), Qt::white, QColor(0x8e, 0x8e, 0x93) });
            row.subActions.append({ QStringLiteral("delete"), QStringLiteral("trash"), Qt::white, QColor(0xff, 0x3b, 0x30) });
            rows.append(row);
        }
    }
    const bool image = m_state.firstSource && isImage(*m_state.firstSource);
    const std::optional<SourceModel> first = quickActionsFirstSource();
    // Tested from cheap to costly: the disk is touched last, and only for an audio source with a
    // file name that is not blank.
    const bool audioOnDisk = first && isAudio(*first) && first->payload
        && !first->payload->file_name.value_or(QString()).trimmed().isEmpty() && QFileInfo::exists(getLocalAudioPath(*first));
    for (const ActionItem& action : ActionList::instance().list()) {
        // A notebook whose first source is an image gets no brainrot or podcast row.
        if (image && (action.isBrainrot() || action.isPodcast()))
            continue;
        WOptionItem row;
        row.id = QStringLiteral("b_") + action.id;
        row.name = action.title;
        row.description = action.prompt;
        row.icon = action.icon;
        // Quiz and flash have options of their own whatever the source. Other kinds get the icon
        // just for choosing a part of the audio, so they need the recording on this device.
        row.hasSubAction = action.isQuiz() || action.isFlash() || (audioOnDisk && quickActionsTakesAudioPart(action));
        rows.append(row);
    }
    return rows;
}

// Looks the action up in the current lists instead of keeping a copy from when the sheet was
// built. A template deleted in the meantime gives nullopt, and the tap is dropped.
std::optional<ActionItem> DetailsQuickActions::actionOfRow(const QString& rowId) const
{
    if (rowId.startsWith(QLatin1String("t_"))) {
        if (const TemplateProvider* templates = TemplateProvider::find())
            for (const TemplateModel& template_ : templates->list()) {
                const ActionItem action = TemplateModelExtension::toActionItem(template_);
                if (QStringLiteral("t_") + action.id == rowId)
                    return action;
            }
        // A "t_" row never falls through to the built-in actions.
        return std::nullopt;
    }
    for (const ActionItem& action : ActionList::instance().list())
        if (QStringLiteral("b_") + action.id == rowId)
            return action;
    return std::nullopt;
}

QWidget* DetailsQuickActions::actionSheet() const
{
    if (!m_context || !m_sheetShowing)
        return nullptr;
    // Searches below the navigator, since the sheet is not a child of this object. The flag test
    // above keeps it from picking up a menu sheet while this object has none showing.
    return WNavigatorUtils::navigatorOf(m_context).findChild<TDraggableMenuSheet*>();
}

void DetailsQuickActions::closeSheet()
{
    if (QWidget* sheet = actionSheet())
        WNavigatorUtils::safePop(sheet);
}

QCoro::Task<void> DetailsQuickActions::handleAI()
{
    if (m_sheetShowing)
        co_return;
    QPointer<DetailsQuickActions> self(this);
    const bool allowed = co_await m_work.beforeChat(m_context);
    // The flag is tested again because a second tap can get past the first test while beforeChat()
    // is still waiting; without this two sheets could open.
    if (!allowed || !self || m_sheetShowing)
        co_return;
    m_sheetShowing = true;
    // The page answers `changed` by passing sheetShowing() on to its bottom bar, so both edges of
    // the flag must be announced.
    emit changed();
    try {
        co_await showDraggableActionSheet();
    } catch (...) {
        // A failure must clear the flag as well, or the first test in this method would refuse
        // every later tap. The error then goes on to the caller.
        if (self) {
            m_sheetShowing = false;
            emit changed();
        }
        throw;
    }
    if (!self)
        co_return;
    m_sheetShowing = false;
    emit changed();
}

QCoro::Task<void> DetailsQuickActions::showDraggableActionSheet()
{
    if (!m_context)
        co_return;
    QPointer<DetailsQuickActions> self(this);
    // Shared by the three tap callbacks: it drops the tap if this object is gone or the row no
    // longer stands for an action, and otherwise hands over both.
    auto run = [self](const WOptionItem& row, std::function<void(DetailsQuickActions&, ActionItem)> call) {
        if (!self)
            return;
        if (std::optional<ActionItem> action = self->actionOfRow(row.id))
            call(*self, *action);
    };
    TDraggableMenuSheet::Options options;
    options.showPin = false;
    options.strictMaxHeight = true;
    options.onSubActionIconTap = [run](const WOptionItem& row) {
        run(row, [](DetailsQuickActions& actions, ActionItem action) {
            // A tap on the icon passes `isAction` as true, a tap on the row itself passes false.
            // The flag decides whether the sheet stays open and travels on to note creation.
            spawn(actions.handleQuickChatAction(std::move(action), true), QStringLiteral("DetailsPage.quickAction"));
        });
    };
    options.onSubActionTap = [run](const WOptionItem& row, const WOptionSubAction& sub) {
        const QString id = sub.id;
        run(row, [id](DetailsQuickActions& actions, ActionItem action) {
            spawn(actions.handleEditQuickAction(id, std::move(action)), QStringLiteral("DetailsPage.editQuickAction"));
        });
    };
    QCoro::Task<std::optional<QVariant>> shown = TDraggableMenuSheet::show(
        m_context, quickActionRows(),
        [run](const WOptionItem& row) {
            run(row, [](DetailsQuickActions& actions, ActionItem action) {
                spawn(actions.handleQuickChatAction(std::move(action), false), QStringLiteral("DetailsPage.quickAction"));
            });
        },
        WScreenUtil::instance().h(432), std::move(options));
    // The wait lasts as long as the sheet's task, which is how handleAI() knows when to clear the
    // flag.
    co_await std::move(shown);
}

QCoro::Task<void> DetailsQuickActions::handleQuickChatAction(ActionItem action, bool isAction)
{
    QPointer<DetailsQuickActions> self(this);
    if (action.id != QLatin1String("template")) {
        // A row tap closes the sheet before going on; an icon tap leaves it open beneath whatever
        // comes next.
        if (m_sheetShowing && !isAction)
            closeSheet();
        // The object is tested after the wait and before its members are used again.
        if (!co_await m_work.beforeChat(m_context) || !self)
            co_return;
        co_await handleQuizOrFlash(std::move(action), isAction);
        co_return;
    }
    // The "template" action opens the template picker, so the sheet closes first, whichever part
    // of the row was tapped.
    closeSheet();
    std::optional<TemplateChoice> picked = co_await pickTemplate();
    if (!picked || !self)
        co_return;
    TemplateModel template_ = picked->template_;
    // "create" stores the template and then makes a note from it, "pin" stores a copy and stops
    // there, and "template" makes a note without storing anything. Another choice does nothing.
    if (picked->choice == QLatin1String("create")) {
        std::optional<TemplateModel> added;
        try {
            added = co_await WLoadingUtils::showAsyncLoading([template_](WAsyncLoadingContextPtr) -> QCoro::Task<TemplateModel> {
                TemplateProvider* templates = TemplateProvider::find();
                if (!templates)
                    throw WException(QStringLiteral("error"), QStringLiteral("templates are not loaded"));
                co_return co_await templates->add(template_);
            });
        } catch (const WException& error) {
            // Cancelling the loading is a normal way out and ends quietly. Other errors are thrown
            // on, so past this block `added` holds a value.
            if (error.type == QLatin1String("cancelled"))
                co_return;
            throw;
        }
        // The object is tested on both sides of the wait: first because `m_work` is a member, then
        // because the wait may have outlived the object.
        if (!self || !co_await m_work.beforeChat(m_context) || !self)
            co_return;
        co_await handleQuizOrFlash(TemplateModelExtension::toActionItem(*added), isAction);
    } else if (picked->choice == QLatin1String("pin")) {
        template_.type = template_.type.value_or(QString()) + QStringLiteral("_copied");
        co_await WLoadingUtils::showAsyncLoading([template_](WAsyncLoadingContextPtr) -> QCoro::Task<void> {
            if (TemplateProvider* templates = TemplateProvider::find())
                co_await templates->add(template_);
        });
    } else if (picked->choice == QLatin1String("template")) {
        const QString type = template_.type.value_or(QString());
        const TemplateList& catalogue = TemplateList::instance();
        // These three types use the catalogue's own item instead of one converted from the
        // template. The template itself is passed along too, so its content is not lost.
        ActionItem chosen = type == QLatin1String("todo") ? catalogue.todoItem()
            : type == QLatin1String("flash")              ? catalogue.flashItem()
            : type == QLatin1String("quiz")               ? catalogue.quizItem()
                                                          : TemplateModelExtension::toActionItem(template_);
        co_await handleQuizOrFlash(std::move(chosen), isAction, template_);
    }
}

// The common last step for all kinds of action, not just quiz and flash.
QCoro::Task<void> DetailsQuickActions::handleQuizOrFlash(ActionItem action, bool isAction, std::optional<TemplateModel> template_)
{
    // The links are fetched at the time of the call, so they belong to the pane the page has now.
    // With no handler set, creation gets an empty one.
    LinkHandler links = m_contentLinkHandler ? m_contentLinkHandler() : LinkHandler();
    co_await NoteCreateUtils::handleCreateNote(m_context, std::move(action), m_state.item, std::move(links), isAction, std::move(template_));
}

QCoro::Task<void> DetailsQuickActions::handleEditQuickAction(QString subActionId, ActionItem action)
{
    QPointer<DetailsQuickActions> self(this);
    TemplateProvider* templates = TemplateProvider::find();
    if (!templates)
        co_return;
    bool number = false;
    // Stored templates have numeric ids. An id that is not a number is looked up as -1, and the
    // method ends if that finds nothing.
    const qint64 id = action.id.toLongLong(&number);
    const std::optional<TemplateModel> template_ = templates->getById(number ? id : -1);
    if (!template_)
        co_return;
    if (subActionId == QLatin1String("delete")) {
        WConfirmDialogOptions options;
        options.title = wTr(Msg::pageDetailsDeleteTemplateQuestionMask);
        options.description = wTr(Msg::commonActionCannotBeUndone);
        const bool confirmed = co_await WPageUtils::showCenterConfirmDialog(m_context, options);
        if (!confirmed || !self)
            co_return;
        // The store is looked up afresh, since the pointer taken at the start may be stale after
        // the wait for the dialog.
        if (TemplateProvider* store = TemplateProvider::find())
            co_await store->deleteTemplate(*template_);
        // The rows were built when the sheet opened, so the sheet has to be reopened to show the
        // change. If the user has closed it meanwhile, it stays closed.
        if (self && m_sheetShowing)
            co_await reopenSheetLater();
    } else if (subActionId == QLatin1String("edit")) {
        const std::optional<TemplateModel> edited = co_await editTemplate(*template_);
        if (!edited || !self)
            co_return;
        // Saving without a change writes nothing, shows no success message and leaves the sheet as
        // it is.
        if (edited->title == template_->title && edited->content == template_->content && edited->type == template_->type
            && edited->lang == template_->lang)
            co_return;
        nlohmann::ordered_json changes = nlohmann::ordered_json::object();
        // All four fields are sent even if one changed, and a missing value is sent as JSON null
        // rather than left out.
        auto put = [&changes](const char* key, const std::optional<QString>& value) {
            changes[key] = value ? nlohmann::ordered_json(value->toStdString()) : nlohmann::ordered_json(nullptr);
        };
        put("title", edited->title);
        put("content", edited->content);
        put("type", edited->type);
        put("lang", edited->lang);
        if (TemplateProvider* store = TemplateProvider::find())
            co_await store->update(*edited, std::move(changes));
        WLoadingUtils::showSuccess();
        if (self && m_sheetShowing)
            co_await reopenSheetLater();
    }
}

QCoro::Task<void> DetailsQuickActions::reopenSheetLater()
{
    QPointer<DetailsQuickActions> self(this);
    closeSheet();
    // handleAI() returns at once while `m_sheetShowing` is set. The pause lets the sheet finish
    // closing, so that the earlier handleAI() resumes and clears the flag before the new call
    // tests it.
    co_await WUiClock::instance().delay(300);
    if (self)
        co_await self->handleAI();
}
