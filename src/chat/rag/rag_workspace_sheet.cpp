/*
 * Shows a user's stored assistant threads in a bottom sheet and hands the tapped one back to the
 * caller of show. load reads one page from the database into m_workspaces, then either appends
 * cards to the visible list or has rebuild replace the whole view according to m_stat. Taps,
 * renames and deletes start from a card and act on that card's own copy of the workspace, so a
 * rename has to update both the card and m_workspaces. Database calls and dialogs are awaited, and
 * the sheet may be destroyed meanwhile; a QPointer taken beforehand tells whether it still exists.
 */
#include "chat/rag/rag_workspace_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "data/db/db_tables.h"
#include "kit/async/spawn.h"
#include "kit/db/w_db.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "ui_kit/controls/w_context_menu.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/scroll/w_pull_refresh_list_view.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/sheets/rename_sheet.h"
#include "ui_kit/tiles/empty.h"
#include "ui_kit/tiles/w_swipe_action_row.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_stat_builder.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QScrollArea>

#include <cmath>

namespace {

int ragSheetPx(double value)
{
    return int(std::lround(value));
}

// With no signed-in user, or a user without an id, this gives -1, and the page query then looks
// for rows whose uid is -1.
qint64 ragSheetUserId()
{
    if (const WUserProvider* provider = WKeys::find<WUserProvider>(); provider && provider->user())
        return provider->user()->id.value_or(-1);
    return -1;
}

QString ragSheetDate(const std::optional<WDateTime>& time)
{
    return time ? WDateTimeExtension::displayText(time->toQDateTime()) : QString();
}

} // namespace

// --- A card.

RagWorkspaceCard::RagWorkspaceCard(RagWorkspaceModel workspace, bool current, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_workspace(std::move(workspace))
    , m_onTap(std::move(onTap))
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ragSheetPx(screen.w(12)));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(ragSheetPx(screen.h(4)));
    m_name = new WText(QString(),
        { .style = myTextTheme().mainbodyMedium.copyWith({ .color = myColorTheme().text }),
            .maxLines = 1,
            .overflow = WTextOverflow::ellipsis });
    m_name->setObjectName(QStringLiteral("name"));
    texts->addWidget(m_name);
    m_date = new WText(QString(),
        { .style = myTextTheme().mainbodySmall.copyWith({ .color = myColorTheme().text.withOpacity(0.45) }),
            .maxLines = 1 });
    m_date->setObjectName(QStringLiteral("date"));
    texts->addWidget(m_date);
    row->addLayout(texts, 1);
    // m_check stays null on the other cards, and checked() relies on exactly that.
    if (current) {
        m_check = new WIcon(QStringLiteral("checkmark"), screen.w(18), myColorTheme().primary);
        m_check->setObjectName(QStringLiteral("check"));
        row->addWidget(m_check);
    }
    // The callback can hold a bare this because the container becomes a child of the card through
    // the layout below and is destroyed with it.
    auto* card = new WContainer({ .child = content,
        .onTap = [this] { tap(); },
        .radius = screen.r(12),
        .color = theming(myColorTheme().neutral9, myColorTheme().neutral7),
        .padding = QMarginsF(screen.w(16), screen.h(12), screen.w(16), screen.h(12)),
        .pressedOpacity = 0.7 });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    // Both labels were created empty. Filling them here sends the first display and a later rename
    // through the same code.
    setWorkspace(m_workspace);
}

void RagWorkspaceCard::setWorkspace(const RagWorkspaceModel& workspace)
{
    m_workspace = workspace;
    m_name->setText(RagWorkspaceSheet::displayName(workspace));
    m_date->setText(RagWorkspaceSheet::dateText(workspace));
}

QString RagWorkspaceCard::nameText() const
{
    return m_name->text();
}

QString RagWorkspaceCard::dateText() const
{
    return m_date->text();
}

void RagWorkspaceCard::tap()
{
    if (m_onTap)
        m_onTap();
}

// --- The sheet.

QString RagWorkspaceSheet::displayName(const RagWorkspaceModel& workspace)
{
    // A name made only of spaces counts as missing, so the card reads "untitled" rather than
    // looking blank.
    const QString name = workspace.name.value_or(QString()).trimmed();
    return name.isEmpty() ? wTr(Msg::sheetRagWorkspacesUntitled) : name;
}

QString RagWorkspaceSheet::dateText(const RagWorkspaceModel& workspace)
{
    if (workspace.created_time)
        return ragSheetDate(workspace.created_time);
    if (workspace.updated_time)
        return ragSheetDate(workspace.updated_time);
    return WDateTimeExtension::displayText(QDateTime::fromMSecsSinceEpoch(WDayUtils::now()));
}

QString RagWorkspaceSheet::storedName(const RagWorkspaceModel& workspace)
{
    // The stored name is neither trimmed nor replaced by the "untitled" text, so it can differ
    // from what the card shows.
    if (workspace.name)
        return *workspace.name;
    return ragSheetDate(workspace.created_time);
}

RagWorkspaceSheet::RagWorkspaceSheet(std::optional<RagWorkspaceModel> current, QWidget* parent)
    : QWidget(parent)
    , m_current(std::move(current))
    , m_refresh(new WRefreshController(this))
{
    const WScreenUtil& screen = WScreenUtil::instance();
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("workspacesContent"));
    // The height is a fixed share of the screen, so the sheet keeps its size while rebuild swaps
    // the loading, empty, error and list views inside it.
    m_body->setFixedHeight(ragSheetPx(screen.sh(kHeightFraction)));
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new CommonSheet({ .title = wTr(Msg::commonHistory), .child = m_body });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(sheet);
    // m_stat starts as loading, so this first view is the loading state; the rows come with
    // load(0).
    rebuild();
    // The first page a tick after the sheet opens.
    const QPointer<RagWorkspaceSheet> self(this);
    // The sheet may be closed before the tick comes, hence the guarded pointer instead of this.
    spawn(WCoreUtils::nextTick([self] {
        if (self)
            spawn(self->load(0), QStringLiteral("RagWorkspaceSheet.load"));
    }),
        QStringLiteral("RagWorkspaceSheet.open"));
}

RagWorkspaceSheet::~RagWorkspaceSheet() = default;

QCoro::Task<std::optional<RagWorkspaceModel>> RagWorkspaceSheet::show(
    QWidget* context, std::optional<RagWorkspaceModel> current)
{
    auto* sheet = new RagWorkspaceSheet(std::move(current));
    // The tapped workspace comes back as its JSON text: the route deletes the sheet as it closes.
    QCoro::Task<std::optional<QVariant>> shown = WNavigatorUtils::showModalBottomSheet(context, sheet);
    const std::optional<QVariant> result = co_await std::move(shown);
    // A dismissed sheet gives no value. Only the byte array that onTapItem pops is parsed; a
    // result of another type also counts as nothing chosen.
    if (!result || !result->isValid() || result->typeId() != QMetaType::QByteArray)
        co_return std::nullopt;
    co_return RagWorkspaceModel::fromJson(nlohmann::ordered_json::parse(result->toByteArray().toStdString()));
}

QWidget* RagWorkspaceSheet::content() const
{
    return m_statView ? m_statView->shown() : nullptr;
}

QList<RagWorkspaceCard*> RagWorkspaceSheet::cards() const
{
    // The search goes through all descendants, since each card sits inside a swipe row and is not
    // a direct child of the rows widget. There is no rows widget while another view is shown, and
    // the list is then empty.
    return m_rowsHost ? m_rowsHost->findChildren<RagWorkspaceCard*>() : QList<RagWorkspaceCard*>();
}

bool RagWorkspaceSheet::isCurrent(const RagWorkspaceModel& workspace) const
{
    return m_current && m_current->id == workspace.id;
}

QCoro::Task<void> RagWorkspaceSheet::load(int page)
{
    const QPointer<RagWorkspaceSheet> self(this);
    // Page 0 always reads, because a refresh must work after the end was reached. Later pages stop
    // here once a short page has cleared m_hasMore, and the controller is still told so that its
    // pull ends.
    if (page >= 1 && !m_hasMore) {
        m_refresh->loadNoData();
        co_return;
    }
    // The copy lets the catch block log even when the sheet was destroyed during the read.
    const WLogger logger = m_logger;
    try {
        // The thread being shown holds nothing yet: it is not offered as one to go back to.
        WDbQuery query;
        // The first placeholder is the user and the second the current thread, which passes only
        // if at least one record points to it. Without a current thread the second value is -1, so
        // rows with any other id pass the first half of the test. The table names are inserted as
        // text because placeholders can stand only for values.
        query.where = QStringLiteral("uid = ? AND (id <> ? OR EXISTS (SELECT 1 FROM %1 WHERE %1.workspace_id = %2.id))")
                          .arg(dbRagChatRecordTable().name(), dbRagWorkspaceTable().name());
        query.whereArgs = { ragSheetUserId(), m_current ? m_current->id.value_or(-1) : qint64(-1) };
        query.orderBy = QStringLiteral("id DESC");
        query.limit = kPageSize;
        // Pages count from 0: page 2 skips 40 rows and reads rows 41 to 60.
        query.offset = qint64(page) * kPageSize;
        QCoro::Task<QList<RagWorkspaceModel>> reading = WDb::instance().getAll(dbRagWorkspaceTable(), query);
        const QList<RagWorkspaceModel> rows = co_await std::move(reading);
        if (!self)
            co_return;
        // This must be read before m_stat changes below. Cards are appended only if a list was
        // already on screen; after loading or an error there may be no rows layout to append to.
        const bool wasList = m_stat == WStat::success && page > 0;
        // The old size is the index of the first new workspace. With 20 loaded, appendRows(20)
        // builds cards for the second page only and leaves the scroll area in place.
        const qsizetype before = m_workspaces.size();
        m_stat = WStat::success;
        if (page == 0)
            m_workspaces.clear();
        m_workspaces.append(rows);
        m_page = page;
        // A full page is taken to mean that more may follow. With exactly 20 threads stored, page
        // 1 is still asked for, comes back empty and ends the list.
        m_hasMore = rows.size() >= kPageSize;
        if (wasList && m_rowsLayout)
            appendRows(before);
        else
            rebuild();
        if (m_hasMore)
            m_refresh->loadComplete();
        else
            m_refresh->loadNoData();
    } catch (...) {
        logger.error(WException::from(std::current_exception()).toString());
        // Members may be touched only after this check, while the copied logger above works either
        // way.
        if (!self)
            co_return;
        // The loaded workspaces and m_page stay as they were. Retry goes through onRefresh, which
        // starts again at page 0, and the old entries are cleared once that read succeeds.
        m_stat = WStat::error;
        if (page >= 1)
            m_refresh->loadFailed();
        else
            m_refresh->refreshFailed();
        rebuild();
    }
}

void RagWorkspaceSheet::onRefresh()
{
    m_hasMore = true;
    m_stat = WStat::loading;
    rebuild();
    spawn(load(0), QStringLiteral("RagWorkspaceSheet.refresh"));
}

void RagWorkspaceSheet::loadMore()
{
    // m_page moves only when a read succeeds, so after a failure the same page is asked for again.
    spawn(load(m_page + 1), QStringLiteral("RagWorkspaceSheet.loadMore"));
}

void RagWorkspaceSheet::rebuild()
{
    // deleteLater waits for the event loop, so the old view is hidden at once or it would share
    // the body with the new one for a moment.
    if (m_statView) {
        m_statView->hide();
        m_statView->deleteLater();
    }
    // Both pointers belong to the view being dropped, and m_rowsLayout is a plain pointer that
    // would dangle. They are cleared before the new view is made, because its builder sets them
    // again in buildList.
    m_rowsHost = nullptr;
    m_rowsLayout = nullptr;
    const QPointer<RagWorkspaceSheet> self(this);
    m_statView = new WStatBuilder({ .stat = m_stat,
        .builder = [this](QWidget* parent) -> QWidget* {
            if (m_workspaces.isEmpty()) {
                auto* empty = new Empty(wTr(Msg::sheetRagWorkspacesEmpty), nullptr, std::nullopt, std::nullopt, parent);
                empty->setObjectName(QStringLiteral("empty"));
                return empty;
            }
            return buildList(parent);
        },
        .onRetry =
            [self] {
                if (self)
                    self->onRefresh();
            } });
    m_bodyLayout->addWidget(m_statView);
}

QWidget* RagWorkspaceSheet::buildList(QWidget* parent)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const QPointer<RagWorkspaceSheet> self(this);
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("rows"));
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(ragSheetPx(screen.w(16)), ragSheetPx(screen.h(8)), ragSheetPx(screen.w(16)), 0);
    m_rowsLayout->setSpacing(ragSheetPx(screen.h(12)));
    // The stretch stays the last item and pushes a short list to the top; appendRows counts on it
    // being there.
    m_rowsLayout->addStretch(1);
    m_rowsHost = rows;

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(rows);
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget switches the widget's background fill on, so this has to come after
    // it.
    rows->setAutoFillBackground(false);
    appendRows(0);

    auto* list = new WPullRefreshListView({ .controller = m_refresh,
        .onLoading =
            [self] {
                if (self)
                    self->loadMore();
            },
        .child = scroll,
        .enablePullDown = false,
        .enablePullUp = true });
    list->setObjectName(QStringLiteral("list"));
    list->setParent(parent);
    return list;
}

QWidget* RagWorkspaceSheet::buildRow(const RagWorkspaceModel& workspace)
{
    const QPointer<RagWorkspaceSheet> self(this);
    // Taps and actions read the card's workspace as it is now (a rename changes it).
    auto cardRef = std::make_shared<QPointer<RagWorkspaceCard>>();
    auto* card = new RagWorkspaceCard(workspace, isCurrent(workspace), [self, cardRef] {
        if (self && *cardRef)
            self->onTapItem((*cardRef)->workspace());
    });
    *cardRef = card;
    // The context menu and the swipe buttons share this function. The swipe ids must stay the
    // strings that handleAction compares, or a button would do nothing.
    const auto act = [self, cardRef](const QString& action) {
        if (self && *cardRef)
            spawn(self->handleAction(action, (*cardRef)->workspace()), QStringLiteral("RagWorkspaceSheet.action"));
    };
    auto* menu = new WContextMenu({ WContextMenuItemV2::edit(), WContextMenuItemV2::deleteItem() }, act, card);
    auto* row = new WSwipeActionRow(menu,
        { { .id = QStringLiteral("edit"), .icon = QStringLiteral("pencil") },
            { .id = QStringLiteral("delete"), .icon = QStringLiteral("trash"), .isDestructive = true } },
        act);
    row->setObjectName(QStringLiteral("workspace_") + QString::number(workspace.id.value_or(-1)));
    return row;
}

// The argument is an index into m_workspaces: 0 builds every row, the old size builds just the
// newly loaded ones.
void RagWorkspaceSheet::appendRows(qsizetype from)
{
    if (!m_rowsLayout)
        return;
    // The position before the stretch is count() - 1. With 20 rows and the stretch, count() is 21
    // and the new row goes in at 20, below the others.
    for (qsizetype i = from; i < m_workspaces.size(); ++i)
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, buildRow(m_workspaces.at(i)));
}

void RagWorkspaceSheet::onTapItem(const RagWorkspaceModel& workspace)
{
    m_result = workspace;
    // The JSON must go out as a QByteArray, since show rejects other types.
    WNavigatorUtils::safePop(this, QVariant(QByteArray::fromStdString(workspace.toJson().dump())));
}

// The arguments are taken by value: the coroutine can be suspended for as long as a dialog is
// open, and references to a caller's temporaries would not last.
QCoro::Task<void> RagWorkspaceSheet::handleAction(QString id, RagWorkspaceModel workspace)
{
    if (id == QLatin1String("edit"))
        co_await onEditItem(std::move(workspace));
    else if (id == QLatin1String("delete"))
        co_await onDeleteItem(std::move(workspace));
}

QCoro::Task<void> RagWorkspaceSheet::onDeleteItem(RagWorkspaceModel workspace)
{
    const QPointer<RagWorkspaceSheet> self(this);
    // The thread in use cannot be deleted. The user gets a message and nothing is changed.
    if (isCurrent(workspace)) {
        QCoro::Task<void> shown = WPageUtils::showInfo(this, wTr(Msg::sheetRagWorkspacesUnableToDeleteDescription),
            wTr(Msg::sheetRagWorkspacesUnableToDelete));
        co_await std::move(shown);
        co_return;
    }
    WConfirmDialogOptions options;
    options.title = wTr(Msg::commonDeleteXQuestionMask, { { QStringLiteral("x"), storedName(workspace) } });
    options.description = wTr(Msg::commonActionCannotBeUndone);
    QCoro::Task<bool> asking = WPageUtils::showCenterConfirmDialog(this, std::move(options));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return;
    const qint64 id = workspace.id.value_or(-1);
    const WLogger logger = m_logger;
    try {
        // The workspace row goes first, then the records that carry its id. If either call throws,
        // the error is logged and the list on screen is left alone.
        co_await WDb::instance().deleteById(id, dbRagWorkspaceTable());
        WDbRow where = WDbRow::object();
        where["workspace_id"] = id;
        co_await WDb::instance().deleteByMap(dbRagChatRecordTable(), std::move(where));
    } catch (...) {
        logger.error(WException::from(std::current_exception()).toString());
        co_return;
    }
    if (!self)
        co_return;
    m_workspaces.removeIf([id](const RagWorkspaceModel& item) { return item.id.value_or(-1) == id; });
    for (RagWorkspaceCard* card : cards()) {
        if (card->workspace().id.value_or(-1) == id) {
            QWidget* gone = card;
            // The card is wrapped in a swipe row, and hiding only the card would leave that row in
            // the layout. The climb stops at the first WSwipeActionRow; if none is found, the card
            // itself is removed.
            for (QWidget* up = card; up; up = up->parentWidget()) {
                if (qobject_cast<WSwipeActionRow*>(up)) {
                    gone = up;
                    break;
                }
            }
            gone->hide();
            gone->deleteLater();
        }
    }
    // Removing single rows never brings up the empty message, so the view is rebuilt once the last
    // loaded workspace is gone.
    if (m_workspaces.isEmpty())
        rebuild();
}

QCoro::Task<void> RagWorkspaceSheet::onEditItem(RagWorkspaceModel workspace)
{
    const QPointer<RagWorkspaceSheet> self(this);
    const QString initial = storedName(workspace);
    const qint64 id = workspace.id.value_or(-1);
    const WLogger logger = m_logger;
    // The submit callback has to close the rename sheet but is created before it, so it gets a
    // shared pointer that is filled after construction.
    auto sheetRef = std::make_shared<QPointer<QWidget>>();
    auto* rename = new RenameSheet({ .title = wTr(Msg::commonRename),
        .initialText = initial,
        .placeholder = QString(),
        .onSubmit = [self, sheetRef, initial, id, logger](const QString& entry) {
            const QString text = entry.trimmed();
            // These entries are ignored and the sheet stays open. A name may have at most 49
            // UTF-16 units, as 50 is already refused. For an unnamed workspace, initial is its
            // date text, so submitting it unchanged does not store the date as a name.
            if (text == initial || text.isEmpty() || text.size() >= kNameLimit)
                return;
            spawn(
                [self, sheetRef, text, id, logger]() -> QCoro::Task<void> {
                    try {
                        WDbRow row = WDbRow::object();
                        // The row holds just the changed column along with the id passed
                        // separately.
                        row["name"] = text.toStdString();
                        co_await WDb::instance().updateById(std::move(row), id, dbRagWorkspaceTable());
                    } catch (...) {
                        logger.error(WException::from(std::current_exception()).toString());
                        co_return;
                    }
                    if (!self)
                        co_return;
                    // The list and the cards hold separate copies. Without this loop the old name
                    // would return the next time rebuild makes cards from m_workspaces.
                    for (RagWorkspaceModel& item : self->m_workspaces) {
                        if (item.id.value_or(-1) == id)
                            item.name = text;
                    }
                    for (RagWorkspaceCard* card : self->cards()) {
                        if (card->workspace().id.value_or(-1) == id) {
                            RagWorkspaceModel renamed = card->workspace();
                            renamed.name = text;
                            card->setWorkspace(renamed);
                        }
                    }
                    // The rename sheet closes only after the write succeeded; on an error the
                    // coroutine has already returned and the typed text stays. The user may also
                    // have closed it in the meantime, hence the check.
                    if (*sheetRef)
                        WNavigatorUtils::safePop(*sheetRef);
                },
                QStringLiteral("RagWorkspaceSheet.rename"));
        } });
    *sheetRef = rename;
    QCoro::Task<std::optional<QVariant>> shown = WNavigatorUtils::showModalBottomSheet(this, rename);
    co_await std::move(shown);
}
