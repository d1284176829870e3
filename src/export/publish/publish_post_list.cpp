/*
 * Keeps a list of posts loaded page by page and draws it as rows that can be opened and deleted.
 * load() stores a page and its paging state, calls rebuild() and restarts the poll timer, whose
 * ticks refresh the posts still in the loading state. load(), poll() and remove() change the
 * members first and call rebuild() afterwards, because the widgets are made from those members.
 * The coroutines can outlive the widget, so after a wait they test a QPointer before they touch
 * members again.
 */
#include "export/publish/publish_post_list.h"

#include "data/catalog/app_message_keys.h"
#include "data/net/rest/publish_post_apis.h"
#include "export/publish/post_model_links.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_loading.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/w_day_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/w_context_menu.h"
#include "ui_kit/scroll/w_pull_refresh_list_view.h"
#include "ui_kit/tiles/empty.h"
#include "ui_kit/tiles/w_swipe_action_row.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_stat_builder.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QFrame>
#include <QScrollArea>

#include <chrono>
#include <cmath>

namespace {

int listPx(double value)
{
    return int(std::lround(value));
}

// The tag beside a row's texts.
QWidget* listStateTag(const PublishStateTagLook& look)
{
    if (look.spinner) {
        auto* spinner = new WLoading(7, look.color.toQColor(), true);
        spinner->setObjectName(QStringLiteral("stateSpinner"));
        return spinner;
    }
    auto* text = new WText(look.text,
        { .style = myTextTheme().mainbodySmall.copyWith({ .fontSize = look.fontSize, .color = look.color }),
            .maxLines = 1,
            .softWrap = false });
    auto* tag = new WContainer(
        { .child = text, .radius = 6_r, .color = look.background, .padding = QMarginsF(6_w, 2_h, 6_w, 2_h) });
    tag->setObjectName(QStringLiteral("stateTag"));
    return tag;
}

// Plain function: the task must not live in a lambda's captures.
QCoro::Task<void> listRemovePost(qint64 id)
{
    const PublishPostApis::Json data { { "id", id } };
    QCoro::Task<void> removing = PublishPostApis::remove(data);
    co_await removing;
}

} // namespace

// Compares the optional with each known state. A missing or unknown state matches none of them and
// keeps the starting look: green, with an empty text.
PublishStateTagLook PublishPostList::resolveTag(std::optional<qint64> stat)
{
    const WColorTheme& colors = myColorTheme();
    PublishStateTagLook look;
    look.fontSize = 10_sp;
    look.color = colors.green;
    if (stat == qint64(PostStat::loading)) {
        look.spinner = true;
        look.color = colors.text;
    } else if (stat == qint64(PostStat::draft)) {
        look.text = wTr(Msg::pagePublishDetailsDraft);
        look.color = colors.hintText;
    } else if (stat == qint64(PostStat::published)) {
        look.text = wTr(Msg::pagePublishDetailsPublished);
        look.color = WColor(0xFF34C759);
    } else if (stat == qint64(PostStat::error)) {
        look.text = wTr(Msg::pagePublishDetailsError);
        look.color = colors.error;
    }
    // Taken after the branches so that the background follows the colour finally chosen; set
    // earlier, it would stay a tint of the starting green.
    look.background = look.color.withOpacity(0.1);
    return look;
}

// For example, id 42 with state 1 gives "42_1", and a post lacking both gives "null_null". As the
// state is part of the key, a row gets a new name once its post changes state.
QString PublishPostList::rowKey(const PostModel& post)
{
    const auto part
        = [](const std::optional<qint64>& value) { return value ? QString::number(*value) : QStringLiteral("null"); };
    return part(post.id) + QLatin1Char('_') + part(post.stat);
}

PublishPostList::PublishPostList(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    setObjectName(QStringLiteral("PublishPostList"));
    // The controller and the layout exist before the first rebuild(), which adds its view to
    // m_layout; buildList() hands m_refresh to the list.
    m_refresh = new WRefreshController(this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    QPointer<PublishPostList> self(this);
    // The first load waits for the next tick, when construction is over. The guard covers a widget
    // deleted before that tick comes.
    spawn(WCoreUtils::nextTick([self] {
        if (self)
            spawn(self->load(0), QStringLiteral("PublishPostList.load"));
    }),
        QStringLiteral("PublishPostList.nextTick"));
}

// Cancels the token of the latest poll and drops the timer, so no further tick asks for a list
// that is gone.
PublishPostList::~PublishPostList()
{
    if (m_pollToken)
        m_pollToken->cancel();
    m_poll.clear();
}

// A failure does not reach the caller, so refresh() still ends the pull gesture after a failed
// load. Whichever page failed, m_stat becomes error and the error view takes the place of the
// rows, while m_posts and m_page stay as they were.
QCoro::Task<void> PublishPostList::load(qint64 page)
{
    // This guard blocks page 0 as well, so refresh() and the retry handler set m_hasMore to true
    // before they call load(0).
    if (!m_hasMore)
        co_return;
    QPointer<PublishPostList> self(this);
    try {
        QCoro::Task<PaginatedResult<PostModel>> loading = PublishPostApis::getListPaginated(page);
        PaginatedResult<PostModel> answer = co_await loading;
        if (!self)
            co_return;
        // Set ahead of rebuild(), which uses m_stat to choose between refilling the rows and
        // making a new state view.
        self->m_stat = WStat::success;
        if (page == 0)
            self->m_posts = answer.list;
        else
            self->m_posts.append(answer.list);
        self->m_hasMore = answer.hasMore;
        self->m_page = answer.page;
        self->rebuild();
        if (self->m_hasMore)
            self->m_refresh->loadComplete();
        else
            self->m_refresh->loadNoData();
        // Runs after every successful page, so loading posts appended by loadMore() are watched
        // too.
        self->startPolling();
    } catch (...) {
        if (!self)
            co_return;
        self->m_logger.warning(WException::from(std::current_exception()).message);
        self->m_stat = WStat::error;
        self->rebuild();
    }
}

QCoro::Task<void> PublishPostList::refresh()
{
    QPointer<PublishPostList> self(this);
    m_hasMore = true;
    co_await load(0);
    if (self)
        self->m_refresh->refreshCompleted();
}

// m_page is the page number of the last answer, not a count: after page 0 this asks for page 1.
QCoro::Task<void> PublishPostList::loadMore()
{
    co_await load(m_page + 1);
}

// The old timer is dropped and the request of its last tick cancelled before the new timer is set,
// so two timers do not run side by side. The timer starts even when nothing is loading; its first
// tick then ends it.
void PublishPostList::startPolling()
{
    m_poll.clear();
    if (m_pollToken)
        m_pollToken->cancel();
    QPointer<PublishPostList> self(this);
    m_poll.setInterval(std::chrono::milliseconds(kPollMs), [self](WPeriodicTimer& timer) {
        if (!self) {
            timer.cancel();
            return;
        }
        // Each polling tick gets its own token, made before poll() starts because poll() passes
        // m_pollToken along with its request.
        self->m_pollToken = WCancelToken::create();
        bool making = false;
        for (const PostModel& post : self->m_posts)
            making = making || post.stat == qint64(PostStat::loading);
        // The timer ends itself once no post is loading or the count is used up: tick 34 still
        // asks, tick 35 stops. At 5000 ms a tick that is about 170 s of asking.
        if (!making || timer.tick() > kMaxPolls) {
            self->m_poll.clear();
            return;
        }
        spawn(self->poll(timer.tick()), QStringLiteral("PublishPostList.poll"));
    });
}

// Asks for the loading posts in one request and swaps in the answers. Post 7 loading and post 8
// published give the ids {7}; a loading post without an id cannot be asked for and is left out.
QCoro::Task<void> PublishPostList::poll(int tick)
{
    Q_UNUSED(tick);
    QPointer<PublishPostList> self(this);
    QList<qint64> ids;
    for (const PostModel& post : m_posts) {
        if (post.stat == qint64(PostStat::loading) && post.id)
            ids.append(*post.id);
    }
    try {
        QCoro::Task<QList<PostModel>> asking = PublishPostApis::getListByIds(ids, m_pollToken);
        const QList<PostModel> answer = co_await asking;
        if (!self)
            co_return;
        // Only posts still shown take the answer: a post deleted meanwhile stays gone.
        for (const PostModel& fresh : answer) {
            for (PostModel& shown : self->m_posts) {
                if (fresh.id && shown.id == fresh.id)
                    shown = fresh;
            }
        }
        self->rebuild();
    } catch (...) {
        // A failed poll is logged and nothing more: the rows and m_stat stay, and the timer keeps
        // running, so a later tick can ask again.
        if (self)
            self->m_logger.warning(WException::from(std::current_exception()).message);
    }
}

// Takes the post by value because the row and the list entry it came from may be replaced while
// the dialog is open.
QCoro::Task<void> PublishPostList::remove(PostModel post)
{
    QPointer<PublishPostList> self(this);
    WConfirmDialogOptions options;
    options.title = wTr(Msg::commonDeleteXQuestionMask, { { QStringLiteral("x"), post.title.value_or(QString()) } });
    options.description = wTr(Msg::commonActionCannotBeUndone);
    QCoro::Task<bool> asking = WPageUtils::showCenterConfirmDialog(this, options);
    const bool confirmed = co_await asking;
    // Nothing is sent when the list is gone, the user declined or the post has no id to delete by.
    if (!self || !confirmed || !post.id)
        co_return;
    const qint64 id = *post.id;
    try {
        QCoro::Task<void> removing
            = WLoadingUtils::showAsyncLoading([id](WAsyncLoadingContextPtr) { return listRemovePost(id); });
        co_await removing;
    } catch (...) {
        const WException error = WException::from(std::current_exception());
        if (self)
            self->m_logger.warning(error.message);
        // The toast does not depend on the list, so the failure is shown even when the list was
        // closed meanwhile.
        WLoadingUtils::showToast(error.message);
        co_return;
    }
    if (!self)
        co_return;
    // Every entry with this id goes, also when two pages delivered the same post. Once the last
    // post is gone, rebuild() no longer takes its shortcut and makes the empty view.
    self->m_posts.removeIf([id](const PostModel& shown) { return shown.id == id; });
    self->rebuild();
}

// The column also holds the footer and a stretch. The footer lacks the "publishRow" property and
// the stretch has no widget, so both are passed over.
QList<QWidget*> PublishPostList::rows() const
{
    QList<QWidget*> out;
    QLayout* column = m_rowsHost ? m_rowsHost->layout() : nullptr;
    for (int i = 0; column && i < column->count(); ++i) {
        QWidget* row = column->itemAt(i)->widget();
        if (row && row->property("publishRow").toBool())
            out.append(row);
    }
    return out;
}

void PublishPostList::rebuild()
{
    // A list already shown only changes its rows, so the scroll position stays.
    if (m_stat == WStat::success && !m_posts.isEmpty() && m_rowsHost) {
        fillRows();
        return;
    }
    // deleteLater() leaves the old view alive until control is back in the event loop, so it is
    // hidden at once and the pointers below are cleared by hand. Otherwise rows() and the shortcut
    // above could still work on the old list.
    if (m_statView) {
        m_statView->hide();
        m_statView->deleteLater();
    }
    m_scroll = nullptr;
    m_rowsHost = nullptr;
    m_footer = nullptr;
    QPointer<PublishPostList> self(this);
    m_statView = new WStatBuilder({ .stat = m_stat,
        .builder = [this](QWidget* parent) -> QWidget* {
            if (m_posts.isEmpty()) {
                auto* empty
                    = new Empty(wTr(Msg::pagePublishDetailsEmptyText), nullptr, std::nullopt, std::nullopt, parent);
                empty->setObjectName(QStringLiteral("empty"));
                return empty;
            }
            return buildList(parent);
        },
        .onRetry =
            [self] {
                if (!self)
                    return;
                self->m_hasMore = true;
                spawn(self->load(0), QStringLiteral("PublishPostList.retry"));
            } });
    m_layout->addWidget(m_statView);
}

QWidget* PublishPostList::buildList(QWidget* parent)
{
    QPointer<PublishPostList> self(this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("rows"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, listPx(12_h));
    column->setSpacing(listPx(10_h));
    // fillRows() finds the column through this pointer, so it is set before that call.
    m_rowsHost = content;

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("historyScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(content);
    m_scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() switches autoFillBackground on for its widget, so switching it off
    // has to come afterwards.
    content->setAutoFillBackground(false);
    fillRows();

    return new WPullRefreshListView({ .controller = m_refresh,
                                        .onRefresh =
                                            [self] {
                                                if (self)
                                                    spawn(self->refresh(), QStringLiteral("PublishPostList.refresh"));
                                            },
                                        .onLoading =
                                            [self] {
                                                if (self)
                                                    spawn(self->loadMore(), QStringLiteral("PublishPostList.loadMore"));
                                            },
                                        .child = m_scroll,
                                        .enablePullUp = true },
        parent);
}

// Needs a live m_rowsHost. Empties the column, footer and stretch included, and fills it again
// from m_posts; the scroll area around it is left alone.
void PublishPostList::fillRows()
{
    auto* column = static_cast<QVBoxLayout*>(m_rowsHost->layout());
    WLayoutItems::clear(column, { .hide = true });
    for (const PostModel& post : m_posts)
        column->addWidget(buildRow(post));
    auto* footer = new WText(wTr(Msg::pagePublishDetailsFooterText),
        { .style = myTextTheme().mainbodySmall.copyWith(
              { .fontSize = 12_sp, .color = myColorTheme().text.withOpacity(0.4) }),
            .textAlign = WTextAlign::center });
    footer->setObjectName(QStringLiteral("footer"));
    column->addWidget(footer);
    // Takes up the spare height, so a few rows stay at the top instead of spreading over the view.
    column->addStretch(1);
    m_footer = footer;
}

// Puts the card into a context menu and that into a swipe row. The handlers keep their own copy of
// the post, so they do not depend on m_posts, which loading, polling and deleting change.
QWidget* PublishPostList::buildRow(const PostModel& post)
{
    const WColorTheme& colors = myColorTheme();
    const WTextTheme& texts = myTextTheme();
    QPointer<PublishPostList> self(this);

    auto* title = new WText(post.title.value_or(QString()),
        { .style = texts.mainbodyLarge.copyWith({ .fontWeight = 500, .color = colors.text }),
            .maxLines = 1,
            .overflow = WTextOverflow::ellipsis,
            .softWrap = false });
    title->setObjectName(QStringLiteral("title"));
    const QString time
        = post.created_time ? WDateTimeExtension::displayText(post.created_time->toQDateTime()) : QString();
    auto* subtitle = new WText(PostPublishing::displayText(post) + QStringLiteral(" · ") + time,
        { .style = texts.mainbodySmall.copyWith({ .color = colors.text.withOpacity(0.5) }),
            .maxLines = 1,
            .overflow = WTextOverflow::ellipsis,
            .softWrap = false });
    subtitle->setObjectName(QStringLiteral("subtitle"));

    auto* texts_ = new QWidget;
    auto* lines = new QVBoxLayout(texts_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(listPx(4_h));
    lines->addWidget(title);
    lines->addWidget(subtitle);

    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(listPx(12_w));
    // The stretch gives the texts all the spare width, while the tag beside them keeps its own
    // size.
    row->addWidget(texts_, 1);
    row->addWidget(listStateTag(resolveTag(post.stat)), 0, Qt::AlignVCenter);

    auto* card = new WContainer({ .child = line,
        .onTap =
            [self, post] {
                if (self && self->m_params.onOpen)
                    self->m_params.onOpen(post);
            },
        .radius = 12_r,
        .color = colors.neutral9,
        .padding = QMarginsF(16_w, 12_h, 16_w, 12_h),
        .pressedOpacity = 0.6 });
    card->setObjectName(QStringLiteral("card"));

    // Serves both the context menu and the swipe button; an id other than "delete" is ignored.
    const auto onAction = [self, post](const QString& id) {
        if (self && id == QLatin1String("delete"))
            spawn(self->remove(post), QStringLiteral("PublishPostList.remove"));
    };
    auto* menu = new WContextMenu({ WContextMenuItemV2::deleteItem() }, onAction, card);
    auto* swipe = new WSwipeActionRow(
        menu, { { .id = QStringLiteral("delete"), .icon = QStringLiteral("trash"), .isDestructive = true } }, onAction);
    swipe->setObjectName(rowKey(post));
    // rows() recognises a post's row by this property.
    swipe->setProperty("publishRow", true);
    return swipe;
}
