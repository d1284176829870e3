/*
 * Assembles the notebook page from its bars and content view and keeps them in step with the
 * controller. The constructor opens the controller, builds the views and connects `changed` to
 * refresh(), which pushes the controller's current data into them. User input runs the other way:
 * callbacks into the controller hold a QPointer to it and do nothing once it is gone. A change of
 * look replaces the views while the controller, and with it the page's state, stays.
 */
#include "notebooks/details/details_page.h"

#include "notebooks/content/dp_content_source_notes.h"

#include "data/config/config_provider_extension.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_look_changes.h"
#include "notebooks/bars/details_page_bottom.h"
#include "notebooks/bars/dp_top.h"
#include "shell/layout/mac_desktop_content.h"
#include "shell/layout/mac_desktop_nav_header.h"
#include "shell/layout/page_layout.h"
#include "shell/services/recording_services.h"

#include <nlohmann/json.hpp>

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

DetailsPage::DetailsPage(Params params, QWidget* parent, DetailsController* controller)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DetailsPage"));
    setAttribute(Qt::WA_TranslucentBackground, params.macEmbedded);
    m_controller = controller ? controller : new DetailsController(params, this);
    // A controller passed in is reparented too, so the page owns it in both cases and deletes it
    // in the destructor.
    m_controller->setParent(this);
    m_controller->setContext(this);
    // Opening makes this notebook the source store's current one without a notification, so it
    // comes before the content view reads the store's sources.
    m_controller->open();
    const bool embedded = m_controller->params().macEmbedded;

    // The hosts live as long as the page. The top bar and the recording bar are swapped inside
    // them, so the outer layout is never touched after construction.
    m_topHost = new QWidget;
    auto* topLayout = new QHBoxLayout(m_topHost);
    topLayout->setContentsMargins(0, 0, 0, 0);

    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("DetailsPageBody"));
    // The content view and the bottom bar sit in no layout. The filter catches resizes of the body
    // that leave the page's own size alone, such as the recording bar appearing below it.
    m_body->installEventFilter(this);
    buildBody();

    m_recordHost = new QWidget;
    auto* recordLayout = new QVBoxLayout(m_recordHost);
    recordLayout->setContentsMargins(0, 0, 0, 0);
    m_recordHost->hide();

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    if (embedded) {
        m_layout->addWidget(m_topHost);
        m_layout->addWidget(m_body, 1);
        m_layout->addWidget(m_recordHost);
    } else {
        // The page frame takes the same three hosts as slots, so the refresh code need not know
        // which of the two arrangements is in use.
        m_frame = new PageLayout({ .title = QString(), .bottomSheet = m_recordHost, .suffix = m_topHost, .body = m_body }, this);
        m_layout->addWidget(m_frame);
    }

    connect(m_controller, &DetailsController::changed, this, &DetailsPage::refresh);
    wFollowLookChanges(this, &DetailsPage::applyLook);
    // The connection comes after open(), so a `changed` emitted while opening does not reach the
    // page. This call does the first fill, and builds the top bar.
    refresh();
}

void DetailsPage::buildBody()
{
    m_content = new DpContent(contentParams(), m_body);
    // The handler looks up the content view at call time and gives an empty link handler when the
    // view or its pane is gone. After a rebuild of the body, this call replaces the handler with
    // one for the new view.
    const QPointer<DpContent> content(m_content);
    // Notes made from the page follow the links of the first source's pane.
    m_controller->quickActions().setContentLinkHandler([content]() -> DetailsQuickActions::LinkHandler {
        return content && content->content() ? content->content()->handler() : DetailsQuickActions::LinkHandler();
    });
    const QPointer<DetailsController> page(m_controller);
    // The bar's callbacks are plain functions, so they start the controller's coroutines through
    // spawn. `sheetShowing` starts as false even when a sheet is open; the refresh() that follows
    // a build sets the real value.
    m_bottom = new DetailsPageBottom({ .onTemplates =
                                           [page] {
                                               if (page)
                                                   spawn(page->quickActions().handleAI(), QStringLiteral("DetailsPage.ai"));
                                           },
                                         .onAsk =
                                             [page] {
                                                 if (page)
                                                     spawn(page->handleSubmit(), QStringLiteral("DetailsPage.ask"));
                                             },
                                         .sheetShowing = false },
        m_body);
}

void DetailsPage::applyLook()
{
    if (!m_controller)
        return;
    // The views resolved their looks when built: they are built again from the controller, which
    // keeps the notebook, its sources and the work under way.
    for (QWidget* old : { static_cast<QWidget*>(m_content), static_cast<QWidget*>(m_bottom) }) {
        // Hiding takes the old views off the screen at once, while deleteLater keeps them alive
        // until control is back in the event loop.
        old->hide();
        old->deleteLater();
    }
    if (m_recordBar) {
        m_recordBar->hide();
        m_recordBar->deleteLater();
        // Until the deferred delete runs, the QPointer would still be set and refreshRecordBar()
        // would take the old bar for a live one, so it is cleared by hand.
        m_recordBar = nullptr;
    }
    buildBody();
    // Children added to a parent that is already visible stay hidden until shown explicitly.
    m_content->show();
    m_bottom->show();
    // The notebook data is unchanged here, so the key would match and rebuildTop() would keep the
    // bar with the old look.
    m_topKey.clear();
    refresh();
}

DetailsPage::~DetailsPage()
{
    // The controller closes first: its closing steps may still read the page as its context.
    m_controller->close();
    // Deleted here rather than left to the QObject child cleanup, so the QPointers held by the
    // views' callbacks are null before the views themselves are destroyed.
    delete m_controller;
    m_controller = nullptr;
}

DpContent::Params DetailsPage::contentParams() const
{
    const DetailsController& c = *m_controller;
    const QPointer<DetailsController> page(m_controller);
    // A notebook that has no id yet gets the key "0".
    return { .contentKey = QString::number(c.item().id.value_or(0)),
        .notebook = c.item(),
        .isCreate = c.params().isCreate,
        .macEmbedded = c.params().macEmbedded,
        .onTapSuggestion =
            [page](const QString& text) {
                if (page)
                    page->handleTapSuggestion(text);
            } };
}

void DetailsPage::refresh()
{
    if (!m_controller)
        return;
    rebuildTop();
    m_content->setParams(contentParams());
    m_bottom->setSheetShowing(m_controller->quickActions().sheetShowing());
    refreshRecordBar();
    // Comes last because freshly built views have no geometry yet, and after applyLook() no resize
    // of the body need follow to give them one.
    placeBody();
}

void DetailsPage::rebuildTop()
{
    const DetailsController& c = *m_controller;
    const QList<SourceModel> sources = c.sources();
    const bool embedded = c.params().macEmbedded;
    // Rebuilt only when something it shows changed.
    QString key = QString::fromStdString(c.item().toJson().dump()) + QLatin1Char('|') + QString::number(sources.size())
        + QLatin1Char('|') + (c.isRecording() ? QLatin1Char('r') : QLatin1Char('-')) + QLatin1Char('|')
        + (c.firstSource() ? QString::fromStdString(c.firstSource()->toJson().dump()) : QString());
    if (m_top && key == m_topKey)
        return;
    m_topKey = key;
    if (m_top) {
        // The change may have come from an action of this very bar, so it is hidden now and
        // deleted once its handler has returned. A hidden widget takes no room in the layout
        // beside its successor.
        m_top->hide();
        m_top->deleteLater();
    }
    const QPointer<DetailsController> page(m_controller);
    QWidget* leading = nullptr;
    if (embedded && c.params().onClose)
        leading = new MacEmbeddedNavLeading(c.params().onClose);
    m_top = new DpTop({ .notebook = c.item(),
                          .source = c.firstSource(),
                          .sources = sources,
                          .onAction =
                              [page](const QString& id) {
                                  if (page)
                                      page->handleOnAction(id);
                              },
                          .macEmbedded = embedded,
                          .leading = leading,
                          .isRecording = c.isRecording() },
        m_topHost);
    m_topHost->layout()->addWidget(m_top);
}

void DetailsPage::refreshRecordBar()
{
    const bool shown = m_controller->recordBarVisible();
    // The bar is built once when it becomes due and kept over later refreshes, so a `changed`
    // during a recording does not restart it.
    if (shown && !m_recordBar) {
        const QPointer<DetailsController> page(m_controller);
        RecordingServices::RecordSheetBottomParams params;
        // The bar's own buttons do nothing here; a tap on the bar opens the recording page.
        params.onTap = [page] {
            if (page)
                spawn(page->showRecordSheet(), QStringLiteral("DetailsPage.recordSheet"));
        };
        params.onPause = [] { };
        params.onResume = [] { };
        params.onDone = [] { };
        m_recordBar = Services::get<RecordingServices>().buildRecordSheetBottom(params, m_recordHost);
        if (m_recordBar)
            m_recordHost->layout()->addWidget(m_recordBar);
    } else if (!shown && m_recordBar) {
        m_recordBar->hide();
        m_recordBar->deleteLater();
        m_recordBar = nullptr;
    }
    // The service may return no bar; the host then stays hidden.
    m_recordHost->setVisible(shown && m_recordBar);
}

void DetailsPage::placeBody()
{
    if (!m_body)
        return;
    const bool embedded = m_controller && m_controller->params().macEmbedded;
    // The inset is measured against the page, not the body, and applies only to the embedded page
    // at narrow width.
    const double inset = embedded && MacDesktopContent::isNarrowWidth(this) ? MacDesktopContent::narrowContentExtraHorizontalInsetFor(this) : 0;
    const int side = qRound(inset);
    const QRect area = m_body->rect().adjusted(side, 0, -side, 0);
    m_content->setGeometry(area);
    const int barHeight = qRound(DetailsPageBottom::height());
    // QRect::bottom() is y + height - 1, hence the + 1. With a body of 800 x 600, an inset of 16
    // and a bar of 80, the area is 768 wide from x = 16 and the bar starts at 599 + 1 - 80 = 520.
    // The content keeps the full 600 and runs on beneath the bar, which raise() keeps on top.
    m_bottom->setGeometry(area.x(), area.bottom() + 1 - barHeight, area.width(), barHeight);
    m_bottom->raise();
}

bool DetailsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_body && event->type() == QEvent::Resize)
        placeBody();
    // The resize is observed, not consumed, so the body still handles it.
    return QWidget::eventFilter(watched, event);
}

void DetailsPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBody();
}
