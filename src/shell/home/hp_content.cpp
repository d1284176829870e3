/*
 * Draws the library for a given load state and list of notebooks, and builds two top bars.
 * HPContent derives a kind from its parameters: build drops the current view and makes a new one,
 * while setParams patches a grid that stays a grid. The patch relies on m_inputs, which records
 * what each built card was made from: buildCard fills it, and setParams compares it with fresh
 * values to find the cards to build again. Pulls go through the controller made in buildList,
 * while retry calls the page's callback directly. Both bars are laid out once, from their
 * constructor arguments.
 */
#include "shell/home/hp_content.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_loading.h"
#include "kit/w_i18n.h"
#include "shell/home/home_hover_surface.h"
#include "shell/layout/mac_desktop_content.h"
#include "shell/layout/mac_desktop_nav_header.h"
#include "shell/layout/mac_tooltip.h"
#include "shell/services/notebook_services.h"
#include "shell/services/recording_services.h"
#include "shell/services/source_services.h"
#include "ui_kit/controls/w_popup_menu.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/scroll/fading_edge_scroll_view.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"
#include "ui_kit/scroll/w_pull_refresh_list_view.h"
#include "ui_kit/scroll/w_scroll_bar2.h"
#include "ui_kit/scroll/w_scroll_controller.h"
#include "ui_kit/tiles/empty.h"
#include "ui_kit/w_style_utils.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_stat_builder.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Rounds to the nearest whole pixel, halves away from zero: 20.5 gives 21, where a plain cast
// would cut it to 20.
int hpPx(double value) { return int(std::lround(value)); }

// A w36 x w32 icon button of the library bar with a hover fill.
QWidget* homeBarButton(const QString& icon, std::function<void()> onTap)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* box = new QWidget;
    box->setFixedSize(hpPx(screen.w(36)), hpPx(screen.w(32)));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new WIcon(icon, screen.w(20), myColorTheme().neutral1.withOpacity(0.6)), 0, Qt::AlignCenter);
    return new HomeHoverSurface({ .child = box, .radius = 6, .onTap = std::move(onTap) });
}

// An underlined text link.
QWidget* homeTextLink(const QString& text, std::function<void()> onTap)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    // The margins lie inside the box that takes the tap, so the link can be hit a little beside
    // and above its text.
    layout->setContentsMargins(hpPx(screen.w(16)), hpPx(screen.h(6)), hpPx(screen.w(16)), 0);
    WTextStyle style = myTextTheme().regular.copyWith({ .fontSize = 13 });
    style.decoration = WTextDecoration::underline;
    style.color = myColorTheme().text;
    layout->addWidget(new WText(text, { .style = style }), 0, Qt::AlignCenter);
    return new HomeHoverSurface({ .child = box, .onTap = std::move(onTap), .hoverColor = WColors::transparent });
}

} // namespace

HPContent::HPContent(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    setObjectName(QStringLiteral("HPContent"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    build();
}

// Members die before the QWidget base deletes child widgets, so leaving the cards to Qt would run
// their destroyed handlers on an m_inputs that no longer exists.
HPContent::~HPContent()
{
    // The cards go first, while the record they take themselves off is still there.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

QString HPContent::kindOf(const Params& params)
{
    // An empty list means "empty" only after a successful load. Any state other than success and
    // error, unset included, counts as loading.
    if (params.loadStat == WStat::success)
        return params.notebooks.isEmpty() ? QStringLiteral("empty") : QStringLiteral("grid");
    return params.loadStat == WStat::error ? QStringLiteral("error") : QStringLiteral("loading");
}

void HPContent::build()
{
    // Hidden at once: a frame painted before their deletion shows only the new content.
    WLayoutItems::clear(m_layout, { .hide = true });
    if (m_refresh) {
        // The old pull view still points at it until it goes too.
        m_refresh->disconnect(this);
        m_refresh->deleteLater();
        m_refresh = nullptr;
    }
    // These pointers and records describe the view just dropped. They are reset before the new
    // view is made, because buildList and buildEmpty set some of them again, and the ones they
    // leave null tell the other methods what is not shown.
    m_grid = nullptr;
    m_pull = nullptr;
    m_goBack = nullptr;
    m_refreshing = false;
    m_inputs.clear();
    m_generations.clear();
    m_kind = kindOf(m_params);
    m_layout->addWidget(new WStatBuilder({ .stat = m_params.loadStat,
        .builder = [this](QWidget*) { return m_params.notebooks.isEmpty() ? buildEmpty() : buildList(); },
        .onRetry = [this] { retry(); } }));
}

void HPContent::setParams(Params params)
{
    const QString kind = kindOf(params);
    if (kind != QLatin1String("grid") || m_kind != QLatin1String("grid") || !m_grid) {
        // The load views and the empty state are small; what they show depends on little.
        const bool same = kind == m_kind && kind != QLatin1String("grid")
            && (kind != QLatin1String("empty")
                || (params.searchText.trimmed().isEmpty() == m_params.searchText.trimmed().isEmpty()
                    && params.folder.has_value() == m_params.folder.has_value()
                    && params.keyboardVisible == m_params.keyboardVisible
                    && params.bottomOffset == m_params.bottomOffset));
        // The parameters are stored even when the view is kept, since its callbacks read m_params
        // when they run. Going from search "a" to "ab" with no match either time keeps the empty
        // view: both texts are non-blank, so the go-back link stays as it is.
        m_params = std::move(params);
        if (!same)
            build();
        return;
    }
    // Has to be worked out before the new parameters replace the old search text.
    const bool newSearch = params.searchText != m_params.searchText;
    // The first card in view, to hold it where it is whatever changes around it.
    QScrollBar* bar = m_grid->verticalScrollBar();
    // Stays empty when the grid is at the very top, so cards added there come into view instead of
    // being scrolled past. Built indexes still refer to the old list here, which is why the anchor
    // is taken before the list is exchanged.
    std::optional<qint64> anchorId;
    int anchorOffset = 0;
    for (int index : m_grid->builtIndexes()) {
        const QRect rect = m_grid->itemRect(index);
        if (bar->value() > 0 && rect.bottom() > bar->value()
            && rect.top() < bar->value() + m_grid->viewport()->height()) {
            anchorId = m_params.notebooks.at(index).id;
            // Negative when the card is cut off by the top edge: a card at 460 with the bar at 500
            // gives -40.
            anchorOffset = rect.top() - bar->value();
            break;
        }
    }
    const QList<NotebookModel> before = std::exchange(m_params.notebooks, {});
    m_params = std::move(params);
    // Compares ids position by position, so a new order counts as a change too: 1, 2, 3 against 1,
    // 3, 2 fails at the second entry. Changed content under the same ids is left to the check of
    // the built cards below.
    bool sameEntries = before.size() == m_params.notebooks.size();
    for (qsizetype i = 0; sameEntries && i < before.size(); ++i)
        sameEntries = before.at(i).id == m_params.notebooks.at(i).id;
    // Both functions look entries up in m_params by index when called, so they may be handed to
    // the grid only after the new list is in place.
    auto builder = [this](int index) { return buildCard(index); };
    auto key = [this](int index) { return keyOf(index); };
    if (!sameEntries)
        m_grid->setItems(int(m_params.notebooks.size()), builder, key);
    // The cards on hand whose content changed are built again, keeping the others.
    QList<int> changed;
    // Only built cards need the check, as a card built later reads the current values anyway. A
    // card without recorded inputs is treated as changed.
    for (int index : m_grid->builtIndexes()) {
        const auto found = m_inputs.constFind(m_grid->itemWidget(index));
        if (found == m_inputs.cend() || *found != inputsOf(m_params.notebooks.at(index)))
            changed.append(index);
    }
    // One changed card is rebuilt in place under its key. For several, each generation is raised
    // so that their keys differ from before, and a single setItems call replaces them together. A
    // notebook without an id counts under 0 here, as it does in keyOf.
    if (changed.size() == 1) {
        m_grid->rebuildItem(changed.first());
    } else if (!changed.isEmpty()) {
        for (int index : changed)
            ++m_generations[m_params.notebooks.at(index).id.value_or(0)];
        m_grid->setItems(int(m_params.notebooks.size()), builder, key);
    }
    // The column count decides where cards lie, so it is settled before the anchor's new position
    // is read.
    updateColumns();
    m_grid->setBottomInset(m_params.keyboardVisible ? 0 : hpPx(m_params.bottomOffset));
    // A new search overrides the anchor. Otherwise the bar moves by as much as the anchor did:
    // with offset -40 and the card now at 700, it is set to 740, and the card is again cut off by
    // 40. If that notebook is gone or its card is not built, the bar is left alone.
    if (newSearch) {
        bar->setValue(0);
    } else if (anchorId) {
        for (int index : m_grid->builtIndexes()) {
            if (m_params.notebooks.at(index).id == anchorId) {
                bar->setValue(m_grid->itemRect(index).top() - anchorOffset);
                break;
            }
        }
    }
}

void HPContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateColumns();
}

void HPContent::updateColumns()
{
    if (!m_grid)
        return;
    // The same widget is measured as in buildList, so a resize and a fresh build arrive at the
    // same count.
    const QWidget* context = parentWidget() ? parentWidget() : this;
    m_grid->setCrossAxisCount(WStyleUtils::getResponsiveCrossAxisCount(context));
}

void HPContent::retry()
{
    // Goes around the controller, because the error view has none.
    if (m_params.onRefresh)
        spawn(m_params.onRefresh(), QStringLiteral("HPContent.retry"));
}

void HPContent::refresh()
{
    // Starts no load itself: the controller's change to refreshing reaches the handler connected
    // in buildList. Does nothing while no grid is shown, as the controller is then null.
    if (m_refresh)
        m_refresh->requestRefresh();
}

HPContent::CardInputs HPContent::inputsOf(const NotebookModel& notebook) const
{
    const SourceServices& sources = Services::get<SourceServices>();
    // Whatever a card shows must be part of this value, or setParams will keep a stale card. The
    // search text, selection mode and recorder state are common to all cards, so a change in one
    // of them rebuilds every built card at the next setParams. A notebook without an id is never
    // selected.
    return { .notebook = notebook,
        .firstSource = sources.getSourceByNotebook(notebook),
        .sources = sources.getSourcesByNotebook(notebook),
        .searchText = m_params.searchText,
        .selectionMode = m_params.selectionMode,
        .selected = notebook.id && m_params.selectedIds.contains(*notebook.id),
        .recorderStopped = Services::get<RecordingServices>().isStop() };
}

QString HPContent::keyOf(int index) const
{
    const qint64 id = m_params.notebooks.at(index).id.value_or(0);
    // A missing entry reads as 0 and adds no suffix, so notebook 7 has the key "7" at first, then
    // "7#1" and "7#2" as its generation rises.
    const int generation = m_generations.value(id);
    QString key = QString::number(id);
    if (generation > 0)
        key += QLatin1Char('#') + QString::number(generation);
    return key;
}

QWidget* HPContent::buildCard(int index)
{
    const NotebookModel notebook = m_params.notebooks.at(index);
    CardInputs inputs = inputsOf(notebook);
    NotebookServices::NotebookCardParams card;
    card.searchText = inputs.searchText;
    card.notebook = notebook;
    card.sources = inputs.sources;
    card.firstSource = inputs.firstSource;
    card.selectionMode = inputs.selectionMode;
    card.selected = inputs.selected;
    card.recorderStopped = inputs.recorderStopped;
    // Each callback keeps its own copy of the notebook, since the index may belong to another one
    // by the time of the tap. The page's handler is read from m_params at that moment, so a kept
    // card calls the current one.
    card.onTap = [this, notebook] {
        if (m_params.onTapNotebook)
            m_params.onTapNotebook(notebook);
    };
    card.onAction = [this, notebook](const QString& action) {
        if (m_params.onAction)
            m_params.onAction(action, notebook);
    };
    card.onCancelSelection = [this, notebook] {
        if (m_params.onCancelSelection)
            m_params.onCancelSelection(notebook);
    };
    // Not among the compared inputs: a kept card goes on with the animation it was built with.
    card.editModeAnimation = m_params.editModeAnimation;
    QWidget* widget = Services::get<NotebookServices>().buildNotebookCard(card, nullptr);
    if (widget) {
        m_inputs.insert(widget, std::move(inputs));
        // Removes the record with the card, so that a later widget at the same address cannot be
        // matched with old inputs. The pointer serves only as a key here and is not followed.
        connect(widget, &QObject::destroyed, this, [this, widget] { m_inputs.remove(widget); });
    }
    return widget;
}

QWidget* HPContent::buildList()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const QWidget* context = parentWidget() ? parentWidget() : this;
    const int columns = WStyleUtils::getResponsiveCrossAxisCount(context);
    m_grid = new WMasonryGridView(columns, {}, 0,
        { .controller = m_params.scrollController,
            .crossAxisSpacing = screen.w(20),
            .mainAxisSpacing = screen.h(20),
            .padding = QMarginsF(0, screen.h(8), MacDesktopContent::horizontalInset(), screen.h(150)),
            .background = myColorTheme().background.toQColor() });
    // The floating controls stand below the scrolled cards, not over them.
    m_grid->setBottomInset(m_params.keyboardVisible ? 0 : hpPx(m_params.bottomOffset));
    // The library's first frame waits for no card it does not show.
    m_grid->buildVisibleFirst();
    m_grid->setItems(
        int(m_params.notebooks.size()), [this](int index) { return buildCard(index); },
        [this](int index) { return keyOf(index); });
    WScrollBar2::styleBar(m_grid);
    auto* fading = new WFadingScrollView({ .child = m_grid, .gradientFractionOnEnd = 0.3 });
    // Owned by this widget and not by the pull view, which is why build has to release it
    // separately.
    m_refresh = new WRefreshController(this);
    m_pull = new WPullRefreshListView({ .controller = m_refresh,
        .onRefresh = {},
        .child = m_grid,
        .childFrame = fading,
        .indicatorColor = (myColorTheme().icon).toQColor() });
    // The pull asks for the refresh; the page's loading ends it.
    connect(m_refresh, &WRefreshController::refreshStateChanged, this, [this](WRefreshController::RefreshState state) {
        // The flag keeps a repeated refreshing signal from starting a second load while one is
        // running.
        if (state == WRefreshController::RefreshState::refreshing && !m_refreshing) {
            m_refreshing = true;
            // The load can outlast both objects: a new load state may make build replace the
            // controller, and the page may close. Weak pointers let the coroutine check each of
            // them after the wait.
            QPointer<WRefreshController> controller(m_refresh);
            QPointer<HPContent> self(this);
            auto onRefresh = m_params.onRefresh;
            spawn(
                [controller, self, onRefresh]() -> QCoro::Task<void> {
                    bool failed = false;
                    try {
                        if (onRefresh)
                            co_await onRefresh();
                    } catch (...) {
                        // Caught here so that a failed load still ends the pull's indicator, as a
                        // failure. Without a callback the refresh completes at once.
                        failed = true;
                    }
                    // Cleared before the controller changes state, so that a refresh begun in
                    // response is not turned away.
                    if (self)
                        self->m_refreshing = false;
                    if (controller)
                        failed ? controller->refreshFailed() : controller->refreshCompleted();
                },
                QStringLiteral("HPContent.refresh"));
        }
    });
    return m_pull;
}

QWidget* HPContent::buildEmpty()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    WTextStyle style = myTextTheme().titleLargeHighlight();
    style.color = myColorTheme().neutral2.withOpacity(0.5);
    QList<QWidget*> parts { new WText(
        wTr(Msg::homeNoNotebookFound), { .style = style, .textAlign = WTextAlign::center }) };
    // The text, folder, keyboard and bottom offset used in this view are the values setParams
    // compares for the empty state. Anything further that is shown here from the parameters has to
    // join that comparison.
    if (!m_params.searchText.trimmed().isEmpty() || m_params.folder) {
        m_goBack = homeTextLink(wTr(Msg::commonGoBack), [this] {
            if (m_params.onGoBack)
                m_params.onGoBack();
        });
        parts.append(m_goBack);
    }
    auto* column = new WColumn(parts, { .mainAxisSize = WMainAxisSize::min });
    auto* empty = new Empty(QString(), column);
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, m_params.keyboardVisible ? 0 : hpPx(m_params.bottomOffset));
    layout->addWidget(empty);
    Q_UNUSED(screen);
    return box;
}

QString MacAllNotebooksTopBar::logoAsset(bool light)
{
    return light ? QStringLiteral("svgs/common/logo.svg") : QStringLiteral("svgs/common/logo.dark.svg");
}

MacAllNotebooksTopBar::MacAllNotebooksTopBar(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(params)
{
    setObjectName(QStringLiteral("MacAllNotebooksTopBar"));
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The back callback alone decides between the two forms: without it the logo shows and a given
    // title is ignored.
    if (params.onBack) {
        m_back = new MacEmbeddedNavLeading(params.onBack);
        layout->addWidget(m_back);
        if (!params.title.isEmpty()) {
            // The folder's name, in the style of a sub page's title, so the view says what it shows.
            layout->addSpacing(qRound(screen.w(8)));
            m_title = new WText(params.title,
                { .style = myTextTheme().headingMedium.copyWith({ .fontSize = 18, .height = 1.2 }),
                    .maxLines = 1,
                    .overflow = WTextOverflow::ellipsis });
            m_title->setObjectName(QStringLiteral("folderTitle"));
            // The title and the spacer added below have the same stretch, so the title cannot
            // claim all the spare width; a name too long for its share ends in an ellipsis.
            layout->addWidget(m_title, 1, Qt::AlignVCenter);
        }
    } else {
        m_logo = new WSvgPicture({ .path = wAssetPath(logoAsset(isLightMode())), .width = screen.w(73) });
        layout->addWidget(m_logo);
    }
    layout->addStretch(1);
    auto onTimeline = params.onTapTimeline;
    m_timeline = new MacTooltip(wTr(Msg::pageTimelineTimeline), homeBarButton(QStringLiteral("clock"), [onTimeline] {
        if (onTimeline)
            onTimeline();
    }));
    layout->addWidget(m_timeline);
    // In selection mode the menu is not made and moreButton returns null.
    if (!params.selectionMode) {
        auto onSelect = params.onEnterSelectMode;
        auto* menu = new TPopupMenu({ .items = QList<WPopupMenuItem> { WPopupMenuItem::make(QStringLiteral("select"),
                                          wTr(Msg::commonSelect), QStringLiteral("checkmark.circle")) },
            .onChanged =
                [onSelect](const QString& id) {
                    if (id == QLatin1String("select") && onSelect)
                        onSelect();
                },
            .child = homeBarButton(QStringLiteral("ellipsis"), {}) });
        m_more = new MacTooltip(wTr(Msg::commonViewMore), menu);
        layout->addWidget(m_more);
    }
}

MacDetailsTopBar::MacDetailsTopBar(QWidget* leading, bool isRecording, const NotebookModel& notebook, QWidget* parent)
    : QWidget(parent)
{
    NotebookServices::DpTopParams params;
    params.leading = leading;
    params.isRecording = isRecording;
    params.notebook = notebook;
    // Sources are looked up once, at construction; this class does not itself follow later changes
    // to them.
    params.source = Services::get<SourceServices>().getSourceByNotebook(notebook);
    params.sources = Services::get<SourceServices>().getSourcesByNotebook(notebook);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The bar is made without a parent, and adding it to the layout hands it to this widget.
    layout->addWidget(Services::get<NotebookServices>().buildDpTop(params, nullptr));
}
