/*
 * Carries out the actions a user can take on a note, for note cards and for the note's own page.
 * Menus and button rows deliver an action id, `dispatch` picks the handler for it, and the
 * handlers change the note through the shared `NoteProvider` or pass the work to an export, source
 * or output service. Handlers are coroutines that take the note by value, so a note changed
 * elsewhere while a dialog is open does not alter what they work on. The mixin can be destroyed
 * while one of them waits, so code that touches its members after a wait checks a guarded pointer
 * first.
 */
#include "notes/actions/note_mixin.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/extensions/note_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "notes/actions/action_group.h"
#include "notes/model/note_text_conversions.h"
#include "notes/store/note_provider.h"
#include "shell/services/export_services.h"
#include "shell/services/output_services.h"
#include "shell/services/source_services.h"
#include "ui_kit/controls/w_popup_menu.h"

#include <QVBoxLayout>

#include <nlohmann/json.hpp>

namespace NME = NoteModelExtension;

namespace {

using NoteActionJson = nlohmann::ordered_json;

// The server form's "content" entry: what every content save sends.
NoteActionJson noteActionContentChange(NoteModel& note)
{
    // Taking the entry from the full request gives the content in the same form as a whole-note
    // request. If the request has no such entry, null is sent.
    const NoteActionJson request = NME::toRequest(note);
    const auto content = request.find("content");
    return { { "content", content == request.end() ? NoteActionJson(nullptr) : *content } };
}

// The Markdown editor's save. Holds what it needs by value, so a page closed while it runs
// still gets its write (local first, then the server).
QCoro::Task<void> noteActionSaveEdited(QPointer<NoteProvider> provider, NoteModel note, QString previous,
    QString edited, std::function<void()> closePage, std::shared_ptr<std::optional<NoteModel>> saved)
{
    // Unchanged text skips the write but still closes the page.
    if (edited != previous) {
        if (!provider)
            throw WException(QStringLiteral("error"), wTr(Msg::messageTmpError));
        // The new text must be in the note before the change is built, because the "content" entry
        // is read back from the note.
        NME::setLazyContent(note, edited);
        NotePartialUpdateOptions options;
        options.awaitServer = true;
        QCoro::Task<NoteModel> updating = provider->partialUpdate(note, noteActionContentChange(note), options);
        *saved = co_await std::move(updating);
    }
    // Reached only when nothing above threw: after a failed save the page is not closed from here.
    if (closePage)
        closePage();
}

} // namespace

// The host is the QObject parent and so deletes the mixin along with itself. `closePage` may be
// empty, and is checked before use.
NoteMixin::NoteMixin(QWidget* host, std::function<void()> closePage)
    : QObject(host)
    , m_host(host)
    , m_closePage(std::move(closePage))
{ }

// One key for each item position in a note, such as the store key followed by "_3" for index 3, so
// ticking one item does not cancel the save of another.
QString NoteMixin::todoTokenKey(const NoteModel& note, int index)
{
    return NoteProvider::storeKey(note) + QLatin1Char('_') + QString::number(index);
}

void NoteMixin::handleExpandChanged(const NoteModel& note)
{
    if (NoteProvider* provider = NoteProvider::find())
        provider->toggleExpand(note);
}

// Returns the updated note, or the note as given when there is no provider or the index is outside
// the list.
QCoro::Task<NoteModel> NoteMixin::handleToggleTodo(TodoModel item, int index, NoteModel note)
{
    QPointer<NoteProvider> provider = NoteProvider::find();
    QList<TodoModel> items = NME::lazyTodoList(note);
    if (!provider || index < 0 || index >= items.size())
        co_return note;
    const QString key = todoTokenKey(note, index);
    // A save of this item still running would leave the server on an older state than the
    // device: stop it and send the latest list instead.
    m_todoTokens.cancel(key);
    const WCancelTokenPtr token = m_todoTokens.add(key);

    // The state that is flipped is the passed item's, not that of `items[index]`, so the caller
    // must pass the item that stands at that index.
    TodoModel flipped = TodoModel::fromJson(item.toJson());
    flipped.is_complete = !flipped.isDone();
    items[index] = flipped;
    // The list goes into the note first, since the content sent below is built from the note.
    NME::setLazyTodoList(note, items);

    QPointer<NoteMixin> self(this);
    NotePartialUpdateOptions options;
    options.cancelToken = token;
    // The callback may run after the mixin is gone, hence `self`. If tick A is followed by tick B,
    // A's completion finds B's token under the key and leaves it, so a third tick can still cancel
    // B.
    options.onCompleted = [self, key, token] {
        // A later tick may have put its own token under the key meanwhile.
        if (self && self->m_todoTokens.get(key) == token)
            self->m_todoTokens.remove(key);
    };
    co_return co_await provider->partialUpdate(note, noteActionContentChange(note), std::move(options));
}

// Starts the action and returns at once. Passing false keeps the page open after a delete or
// report, and allows "refresh".
void NoteMixin::handleNoteCardAction(const QString& id, const NoteModel& note)
{
    spawn(dispatch(id, note, false), QStringLiteral("NoteMixin.handleNoteCardAction"));
}

// Unlike the card's version this can be awaited, and a confirmed delete or report closes the page.
QCoro::Task<void> NoteMixin::handleNoteDetailsAction(QString id, NoteModel note)
{
    co_await dispatch(std::move(id), std::move(note), true);
}

// An id without a branch does nothing here. That includes "regenerate" and "translate" from the
// action row, so a host that shows those buttons has to handle them itself.
QCoro::Task<void> NoteMixin::dispatch(QString id, NoteModel note, bool closeAfterRemoval)
{
    QPointer<NoteMixin> self(this);
    if (id == QLatin1String("edit")) {
        co_await handleNoteEdit(note);
    } else if (id == QLatin1String("copy")) {
        co_await handleNoteCopy(note);
    } else if (id == QLatin1String("delete") || id == QLatin1String("report")) {
        const bool confirmed
            = id == QLatin1String("delete") ? co_await handleNoteDelete(note) : co_await handleNoteReport(note);
        // The dialog may have been open for a long time, so `self` is tested before the member
        // callback is touched.
        if (confirmed && closeAfterRemoval && self && self->m_closePage)
            self->m_closePage();
    } else if (id == QLatin1String("share")) {
        co_await handleNoteShare(note);
    } else if (id == QLatin1String("toggle")) {
        co_await handleNoteToggle(note);
    } else if (id == QLatin1String("export")) {
        co_await handleNoteExport(note);
    } else if (id == QLatin1String("refresh") && !closeAfterRemoval) {
        // Only note cards offer a refresh.
        co_await handleNoteRefresh(note);
    }
}

QCoro::Task<void> NoteMixin::handleNoteToggle(NoteModel note)
{
    // Only the new `stat` value is sent, which leaves the note's other fields out of this update.
    NoteActionJson changes = NoteActionJson::object();
    changes["stat"] = NME::getToggleStat(note);
    if (NoteProvider* provider = NoteProvider::find())
        co_await provider->partialUpdate(note, std::move(changes));
}

// Returns the note as it stands after the edit. A cancelled edit, unchanged text, an editor error
// or a missing provider gives back the note as it came in.
QCoro::Task<NoteModel> NoteMixin::handleNoteEdit(NoteModel note)
{
    const QString text = NME::lazyContent(note);
    QPointer<QWidget> host = m_host;
    std::optional<QString> edited;
    try {
        if (ConfigProviderExtension::inForce().useMarkdownEditor()) {
            // The page's save stores the note itself and closes the page.
            auto saved = std::make_shared<std::optional<NoteModel>>();
            QPointer<NoteProvider> provider = NoteProvider::find();
            // The save callback captures no `this`, so it can still run after the mixin is gone.
            // It leaves its result in the shared `saved`, which is read once the editor is done;
            // if nothing was saved, the original note is returned.
            QCoro::Task<void> editing = Services::get<ExportServices>().editMarkdown(host,
                NME::detailsDisplayTitle(note), text,
                [provider, note, text, saved](QString changed, std::function<void()> closePage) {
                    return noteActionSaveEdited(provider, note, text, std::move(changed), std::move(closePage), saved);
                });
            co_await std::move(editing);
            co_return saved->value_or(note);
        } else {
            const QString title = note.title && !note.title->isEmpty() ? *note.title : wTr(Msg::detailsNoteNote);
            edited = co_await Services::get<SourceServices>().showTextSheet(
                host, title, text, int(ConfigProviderExtension::inForce().noteMaxLength()));
        }
    } catch (...) {
        // This covers errors from opening and running either editor. The text sheet's own save
        // comes after the try block, so a failure there goes on to the caller.
        WLoadingUtils::showError(WException::from(std::current_exception()).message);
        co_return note;
    }
    // No value means the sheet was closed without a text; equal text would be a write that changes
    // nothing.
    if (!edited || *edited == text)
        co_return note;
    NME::setLazyContent(note, *edited);
    QPointer<NoteProvider> provider = NoteProvider::find();
    if (!provider)
        co_return note;
    co_return co_await provider->partialUpdate(note, noteActionContentChange(note));
}

// Copies the note as plain text with its header, along with an HTML form. The HTML is built only
// once the note is known to have text of its own.
QCoro::Task<void> NoteMixin::handleNoteCopy(NoteModel note)
{
    // The header alone is nothing worth copying: judge by the note's own text.
    const QString text = NoteSharing::getContentToCopy(note, true);
    if (NoteSharing::getContentToCopy(note, false).isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::commonNothingToCopy));
        co_return;
    }
    // Named first: GCC 12 destroys an aggregate temporary of a co_await expression twice.
    WCoreUtils::CopyOptions options;
    options.html = co_await NoteSharing::getContentToCopyHtml(note);
    co_await WCoreUtils::copy(text, std::move(options));
}

// The result tells whether the user confirmed, not how the delete went. It is also true when there
// is no provider.
QCoro::Task<bool> NoteMixin::handleNoteDelete(NoteModel note)
{
    WConfirmDialogOptions options;
    options.title = wTr(Msg::detailsNoteDeleteNoteMark);
    options.description = wTr(Msg::commonActionCannotBeUndone);
    QCoro::Task<bool> ask = WPageUtils::showCenterConfirmDialog(m_host, options);
    if (!co_await std::move(ask))
        co_return false;
    NoteProvider* provider = NoteProvider::find();
    if (!provider)
        co_return true;
    QCoro::Task<bool> deleting = WLoadingUtils::runShowingError(provider->deleteNote(note));
    // Waiting here means that `dispatch` closes the page only after the delete has ended.
    co_await deleting;
    co_return true;
}

// Returns whether the user confirmed. The delete is started without being awaited, so the page can
// close straight away, unlike after `handleNoteDelete`.
QCoro::Task<bool> NoteMixin::handleNoteReport(NoteModel note)
{
    WConfirmDialogOptions options;
    options.title = wTr(Msg::messageReportContentTitle);
    options.description = wTr(Msg::messageReportContentDescription);
    QCoro::Task<bool> ask = WPageUtils::showCenterConfirmDialog(m_host, options);
    if (!co_await std::move(ask))
        co_return false;
    // A report removes the note for this user like a delete; no other call is made.
    if (NoteProvider* provider = NoteProvider::find())
        spawn(provider->deleteNote(note), QStringLiteral("NoteMixin.handleNoteReport"));
    co_return true;
}

// Does nothing for a note that is neither a podcast nor a brainrot note.
QCoro::Task<void> NoteMixin::handleNoteRefresh(NoteModel note)
{
    if (NME::isPodcast(note) || NME::isBrainrot(note))
        co_await Services::get<OutputServices>().refresh(m_host, std::move(note), true);
}

// The pin toggle and delete are offered for each note. Copy and share come as a pair, under the
// same `copyable` test.
QList<WPopupMenuItem> NoteMixin::noteMenuItems(const NoteModel& note)
{
    QList<WPopupMenuItem> items;
    items.append(WPopupMenuItem::toggle(NME::isPinned(note)));
    if (NME::editable(note))
        items.append(WPopupMenuItem::edit());
    if (NME::copyable(note)) {
        items.append(WPopupMenuItem::copy());
        items.append(WPopupMenuItem::exportItem(QStringLiteral("square.and.arrow.up"), wTr(Msg::commonShare)));
    }
    items.append(WPopupMenuItem::deleteItem());
    return items;
}

// The menu keeps the note it was built with, so its items and actions reflect that moment. The
// object name records the stat and version: stat 2 on a note that is not V2 gives "s2_vfalse", and
// an unset stat is named like 0.
QWidget* NoteMixin::buildNoteTailing(const NoteModel& note)
{
    QPointer<NoteMixin> self(this);
    auto* menu = new TPopupMenu({
        .items = noteMenuItems(note),
        .onChanged =
            [self, note](const QString& id) {
                // This goes through the page's handler, so a delete chosen from this menu also
                // closes the page.
                if (self)
                    spawn(self->handleNoteDetailsAction(id, note), QStringLiteral("NoteMixin.buildNoteTailing"));
            },
        .iconColor = myColorTheme().neutral1,
    });
    // The menu is rebuilt whenever the stat changes: hosts compare this name.
    menu->setObjectName(QStringLiteral("s%1_v%2").arg(note.stat.value_or(0)).arg(NME::isV2(note) ? "true" : "false"));
    return menu;
}

// Gives null when the bar is not visible, so callers must check the result. The bar is made
// without a parent, and the caller has to place it in a layout or otherwise own it.
QWidget* NoteMixin::buildActions(
    bool visible, const NoteModel& note, bool showTranslate, std::function<void(const QString& id)> onAction)
{
    QWidget* bar = nullptr;
    if (visible) {
        bar = new QWidget;
        auto* layout = new QVBoxLayout(bar);
        layout->setContentsMargins(0, 0, 0, int(16_h));
        layout->addWidget(new ActionGroup(
            { .showEdit = NME::editable(note), .showTranslate = showTranslate, .onAction = std::move(onAction) }));
    }
    return bar;
}
