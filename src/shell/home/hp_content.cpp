#include "shell/home/hp_content.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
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
#include <QVBoxLayout>

namespace {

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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const WStat stat = m_params.loadStat;
    if (stat == WStat::success)
        m_kind = m_params.notebooks.isEmpty() ? QStringLiteral("empty") : QStringLiteral("grid");
    else
        m_kind = stat == WStat::error ? QStringLiteral("error") : QStringLiteral("loading");
    layout->addWidget(new WStatBuilder({ .stat = stat,
        .builder = [this](QWidget*) { return m_params.notebooks.isEmpty() ? buildEmpty() : buildList(); },
        .onRetry = [this] { retry(); } }));
}

void HPContent::retry()
{
    if (m_params.onRefresh)
        spawn(m_params.onRefresh(), QStringLiteral("HPContent.retry"));
}

void HPContent::refresh()
{
    if (m_refresh)
        m_refresh->requestRefresh();
}

QWidget* HPContent::buildList()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    NotebookServices& notebooks = Services::get<NotebookServices>();
    SourceServices& sources = Services::get<SourceServices>();
    const bool recorderStopped = Services::get<RecordingServices>().isStop();
    const QWidget* context = parentWidget() ? parentWidget() : this;
    const int columns = WStyleUtils::getResponsiveCrossAxisCount(context);
    auto builder = [this, &notebooks, &sources, recorderStopped](int index) -> QWidget* {
        const NotebookModel notebook = m_params.notebooks[index];
        NotebookServices::NotebookCardParams card;
        card.searchText = m_params.searchText;
        card.notebook = notebook;
        card.sources = sources.getSourcesByNotebook(notebook);
        card.firstSource = sources.getSourceByNotebook(notebook);
        card.selectionMode = m_params.selectionMode;
        card.selected = notebook.id && m_params.selectedIds.contains(*notebook.id);
        card.recorderStopped = recorderStopped;
        card.onTap = [this, notebook] {
            if (m_params.onTapNotebook)
                m_params.onTapNotebook(notebook);
        };
        card.onAction = [this, notebook](const QString& action) {
            if (m_params.onAction)
                m_params.onAction(action, notebook);
        };
        card.onCancelSelection = m_params.onCancelSelection;
        return notebooks.buildNotebookCard(card, nullptr);
    };
    m_grid = new WMasonryGridView(columns, builder, int(m_params.notebooks.size()),
        { .controller = m_params.scrollController,
            .crossAxisSpacing = screen.w(20),
            .mainAxisSpacing = screen.h(20),
            .padding = QMarginsF(0, screen.h(8), MacDesktopContent::horizontalInset(), screen.h(150)) });
    WScrollBar2::styleBar(m_grid);
    auto* fading = new WFadingScrollView({ .child = m_grid, .gradientFractionOnEnd = 0.3 });
    m_refresh = new WRefreshController(this);
    m_pull = new WPullRefreshListView({ .controller = m_refresh,
        .onRefresh = {},
        .child = m_grid,
        .childFrame = fading,
        .indicatorColor = (myColorTheme().icon).toQColor() });
    // The pull asks for the refresh; the page's loading ends it.
    connect(m_refresh, &WRefreshController::refreshStateChanged, this, [this](WRefreshController::RefreshState state) {
        if (state == WRefreshController::RefreshState::refreshing && !m_refreshing) {
            m_refreshing = true;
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
                        failed = true;
                    }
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
{
    setObjectName(QStringLiteral("MacAllNotebooksTopBar"));
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (params.onBack) {
        m_back = new MacEmbeddedNavLeading(params.onBack);
        layout->addWidget(m_back);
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
    params.source = Services::get<SourceServices>().getSourceByNotebook(notebook);
    params.sources = Services::get<SourceServices>().getSourcesByNotebook(notebook);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Services::get<NotebookServices>().buildDpTop(params, nullptr));
}
