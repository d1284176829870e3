/*
 * Shows one note as a checklist and keeps the views in step with the note store. buildView makes
 * the views and leaves the menu and the action row as empty holders; rebuild then puts the current
 * note into them, after each store change, after a toggle and after a regeneration. What is shown
 * comes from displayedNote, which prefers the store's entry to m_currentItem. Toggling and
 * regenerating wait on coroutines during which the page may be destroyed, so they check a QPointer
 * before touching it again.
 */
#include "notes/pages/todo_page.h"

#include "data/extensions/note_model_extension.h"
#include "data/net/rest/generation_apis.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/net/common_apis.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_look_changes.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "notes/actions/note_mixin.h"
#include "notes/store/note_provider.h"
#include "notes/todo/todo_list.h"
#include "shell/layout/page_layout.h"
#include "shell/services/source_services.h"
#include "ui_kit/scroll/fading_edge_scroll_view.h"
#include "ui_kit/scroll/w_scroll_controller.h"
#include "ui_kit/widgets/w_text.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

namespace NME = NoteModelExtension;

namespace {

using TodoPageJson = nlohmann::ordered_json;

// The menu and the action row are built again only when this text changes. A note with stat 1 that
// is V2 gives "s1_vtrue"; a missing stat counts as 0.
QString todoPageTailingKey(const NoteModel& note)
{
    return QStringLiteral("s%1_v%2").arg(note.stat.value_or(0)).arg(NME::isV2(note) ? "true" : "false");
}

QWidget* todoPageHolder()
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    return holder;
}

} // namespace

TodoPage::TodoPage(NoteModel note, QWidget* parent)
    : QWidget(parent)
    , m_currentItem(std::move(note))
{
    // The callback tests m_layout because the mixin is created before buildView makes the layout.
    // The mixin has to come first, since rebuild asks it for the menu and the actions.
    m_mixin = new NoteMixin(this, [this] {
        if (m_layout)
            m_layout->runBackAction();
    });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    buildView();
    wFollowLookChanges(this, &TodoPage::applyLook);

    if (NoteProvider* provider = NoteProvider::find())
        connect(provider, &NoteProvider::changed, this, &TodoPage::rebuild);
    // This first run fills the menu and the action row, even when no store is mounted to signal a
    // change.
    rebuild();
}

void TodoPage::buildView()
{
    const NoteModel shown = displayedNote();
    m_tailing = todoPageHolder();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<TodoPage> self(this);
    NoteModel listed = shown;
    m_list = new TodoList({
        .items = NME::lazyTodoList(listed),
        .onToggle =
            [self](const TodoModel& item, int index) {
                // The list's callback cannot wait, so the toggle runs as a task of its own.
                if (self)
                    spawn(self->handleToggle(item, index), QStringLiteral("TodoPage.onToggle"));
            },
        .selectable = true,
        .textStyle = myTextTheme().mainbodyMedium,
        .gap = 10_h,
    });
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, int(8_h), 0, int(16_h));
    contentLayout->addWidget(m_list);
    contentLayout->addStretch();
    auto* scroll = new WFadingScrollView({ .child = content, .gradientFractionOnEnd = 0.3 });
    // The page's own background shows through the scrolling area.
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, myColorTheme().background.toQColor());
    content->setPalette(palette);
    content->setAutoFillBackground(true);
    if (QAbstractScrollArea* area = scroll->fading() ? scroll->fading()->child() : nullptr) {
        area->setFrameShape(QFrame::NoFrame);
        area->viewport()->setPalette(palette);
    }
    column->addWidget(scroll, 1);
    m_actions = todoPageHolder();
    column->addWidget(m_actions);

    m_layout = new PageLayout({
        .title = NME::detailsDisplayTitle(shown),
        .suffix = m_tailing,
        .body = body,
        .alignBodyWithTitle = true,
    });
    QWidget::layout()->addWidget(m_layout);
}

void TodoPage::applyLook()
{
    // The views resolved their looks and texts when built: they are built again from the note.
    WLayoutItems::clear(QWidget::layout(), { .hide = true, .unparent = true });
    // buildView makes new, empty holders. With the old key still in place rebuild would find
    // nothing changed and leave the menu and the actions blank.
    m_tailingKey.clear();
    buildView();
    rebuild();
}

NoteModel TodoPage::displayedNote() const
{
    // A note without an id is not looked up, so the page then shows its own copy. The same copy
    // serves when the store lacks the key.
    if (m_currentItem.id) {
        if (NoteProvider* provider = NoteProvider::find()) {
            if (std::optional<NoteModel> stored = provider->getItemByKey(NoteProvider::storeKey(m_currentItem)))
                return *stored;
        }
    }
    return m_currentItem;
}

void TodoPage::rebuild()
{
    NoteModel shown = displayedNote();
    if (WText* title = m_layout->titleText())
        title->setText(NME::detailsDisplayTitle(shown));
    m_list->setItems(NME::lazyTodoList(shown));
    // The menu follows the pin state; the action row follows the note's kind.
    const QString key = todoPageTailingKey(shown);
    if (key != m_tailingKey) {
        m_tailingKey = key;
        WLayoutItems::replace(m_tailing, m_mixin->buildNoteTailing(shown));
        QPointer<TodoPage> self(this);
        // The note is read when an action is chosen, not captured here, so the action works on the
        // latest version even though this row may have been built several changes ago.
        WLayoutItems::replace(m_actions, m_mixin->buildActions(true, shown, false, [self](const QString& id) {
            if (self)
                spawn(self->handleAction(id, self->displayedNote()), QStringLiteral("TodoPage.onAction"));
        }));
    }
}

// Item and index are taken by value because the coroutine may still need them after the list's
// callback has returned.
QCoro::Task<void> TodoPage::handleToggle(TodoModel item, int index)
{
    QPointer<TodoPage> self(this);
    NoteModel stored = co_await m_mixin->handleToggleTodo(item, index, displayedNote());
    if (!self)
        co_return;
    // The saved note also becomes the page's own copy, so displayedNote has the tick even when the
    // store has no entry to offer.
    m_currentItem = stored;
    rebuild();
}

QCoro::Task<void> TodoPage::handleAction(QString id, NoteModel note)
{
    if (id == QLatin1String("regenerate"))
        co_await handleRegenerate(note);
    else
        co_await m_mixin->handleNoteDetailsAction(id, note);
}

// Asks the server for a new list, replaces only the note's content in the store, then refreshes
// the page. The task carries on with the store update when the page closes meanwhile; only the
// steps on the page itself are skipped.
QCoro::Task<void> TodoPage::handleRegenerate(NoteModel note)
{
    QPointer<TodoPage> self(this);
    const SourceServices& sources = Services::get<SourceServices>();
    const std::optional<NotebookModel> notebook = sources.currentNotebook();
    std::optional<SourceModel> first;
    if (notebook)
        first = sources.getSourceByNotebook(*notebook);
    // Missing ids are sent as explicit nulls, and without a source "sources" is an empty array
    // rather than an absent field.
    TodoPageJson request = {
        { "v", 2 },
        { "type", NME::noteType(note).toStdString() },
        { "regenerate", true },
        { "nid", note.nid ? TodoPageJson(*note.nid) : TodoPageJson(nullptr) },
        { "link", true },
        { "sources", first && first->id ? TodoPageJson::array({ *first->id }) : TodoPageJson::array() },
    };
    if (notebook && notebook->is_local.value_or(false)) {
        request["is_setup"] = true;
        request["setup_id"] = notebook->share_stat ? TodoPageJson(*notebook->share_stat) : TodoPageJson(nullptr);
    }
    // Parented to the page so that it is freed when no overlay takes it.
    auto* pending = new QLabel(wTr(Msg::commonRegeneratingDots), this);
    pending->hide();
    WLoadingUtils::showLoadingWithDetails(pending, true);
    try {
        // Nothing has been changed up to this point, so a failed request or an empty answer leaves
        // the old list both on the page and in the store.
        const QList<TodoModel> items = co_await QuizApis::createTodo(request);
        // An answer without items would wipe the list: keep the old one and say so.
        if (items.isEmpty())
            throw WException(QStringLiteral("error"), wTr(Msg::messageUnknownError));
        NME::setLazyTodoList(note, items);
        TodoPageJson changes = TodoPageJson::object();
        // Only the content field goes into the change, so the other fields of the note are neither
        // altered nor sent.
        changes["content"] = NME::toRequest(note).value("content", TodoPageJson(nullptr));
        NotePartialUpdateOptions options;
        // The update time stays as it was, so a regeneration does not move the note up in a list
        // sorted by that time.
        options.updateTimeStamp = false;
        QPointer<NoteProvider> provider = NoteProvider::find();
        if (provider) {
            NoteModel stored = co_await provider->partialUpdate(note, std::move(changes), std::move(options));
            if (self)
                self->m_currentItem = stored;
        }
        if (self)
            self->rebuild();
        // Done whether or not the page still exists, because the loading overlay is shown
        // independently of it. The failure path has its own dismissal, placed before the error
        // message.
        WLoadingUtils::dismiss();
        TodoPageJson payload = {
            { "nid", first && first->nid ? TodoPageJson(*first->nid) : TodoPageJson(nullptr) },
            { "sid", first && first->id ? TodoPageJson(*first->id) : TodoPageJson(nullptr) },
        };
        spawn(CommonApis::track({ { "page", "details" }, { "type", "regenerate" }, { "payload", payload } }),
            QStringLiteral("TodoPage.track"));
    } catch (...) {
        WLoadingUtils::dismiss();
        WLoadingUtils::showError(WException::from(std::current_exception()).message);
    }
}
