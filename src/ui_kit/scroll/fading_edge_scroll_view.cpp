#include "ui_kit/scroll/fading_edge_scroll_view.h"

#include "kit/w_exception.h"
#include "ui_kit/scroll/w_scroll_controller.h"
#include "ui_kit/theme/w_theme_context.h"
#include "ui_kit/w_screen_util.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

WFadeEdgeEffect::WFadeEdgeEffect(QObject* parent)
    : QGraphicsEffect(parent)
{
}

void WFadeEdgeEffect::setFade(Qt::Orientation direction, bool reverse, WFadeStops stops)
{
    if (m_direction == direction && m_reverse == reverse && m_stops == stops)
        return;
    m_direction = direction;
    m_reverse = reverse;
    m_stops = stops;
    update();
}

void WFadeEdgeEffect::draw(QPainter* painter)
{
    if (!m_stops.endFade) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (source.isNull())
        return;
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter mask(&image);
        const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
        QPointF from(0, 0);
        QPointF to = m_direction == Qt::Vertical ? QPointF(0, size.height()) : QPointF(size.width(), 0);
        if (m_reverse)
            std::swap(from, to);
        QLinearGradient ramp(from, to);
        ramp.setColorAt(0, Qt::white);
        ramp.setColorAt(m_stops.fadeStart, Qt::white);
        ramp.setColorAt(1, Qt::transparent);
        mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        mask.fillRect(QRectF(QPointF(0, 0), size), ramp);
    }
    painter->drawImage(offset, image);
}

FadingEdgeScrollView* FadingEdgeScrollView::fromScrollView(QAbstractScrollArea* child, double gradientFractionOnEnd,
    std::optional<WColor> color, bool reverse, QWidget* parent)
{
    WScrollController* controller = WScrollController::of(child);
    if (!controller)
        throw WException(QStringLiteral("error"), QStringLiteral("Child must have controller set"));
    return new FadingEdgeScrollView(child, controller, gradientFractionOnEnd, color, reverse, parent);
}

FadingEdgeScrollView* FadingEdgeScrollView::fromSingleChildScrollView(
    QAbstractScrollArea* child, double gradientFractionOnEnd, std::optional<WColor> color, QWidget* parent)
{
    WScrollController* controller = WScrollController::of(child);
    if (!controller)
        throw WException(QStringLiteral("error"), QStringLiteral("Child must have controller set"));
    return new FadingEdgeScrollView(child, controller, gradientFractionOnEnd, color, false, parent);
}

FadingEdgeScrollView::FadingEdgeScrollView(QAbstractScrollArea* child, WScrollController* controller,
    double gradientFractionOnEnd, std::optional<WColor> color, bool reverse, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_controller(controller)
    , m_gradientFractionOnEnd(gradientFractionOnEnd)
    , m_color(color)
    , m_reverse(reverse)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // The controller's bar tells the direction the child scrolls in.
    if (QScrollBar* bar = controller->position())
        m_direction = bar->orientation();
    m_effect = new WFadeEdgeEffect(this);
    child->setGraphicsEffect(m_effect);
    m_seam = new QWidget(this);
    m_seam->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_seam->setAutoFillBackground(true);
    m_seam->hide();
    connect(controller, &WScrollController::changed, this, &FadingEdgeScrollView::recompute);
    recompute();
    apply();
}

FadingEdgeScrollView::~FadingEdgeScrollView()
{
    if (m_controller)
        m_controller->disconnect(this);
}

QAbstractScrollArea* FadingEdgeScrollView::child() const { return qobject_cast<QAbstractScrollArea*>(m_child.data()); }

WColor FadingEdgeScrollView::seamColor() const { return m_color.value_or(myColorTheme().background); }

bool FadingEdgeScrollView::seamVisible() const { return fadeStops().endFade; }

void FadingEdgeScrollView::recompute()
{
    // Kept while no position knows its extents.
    if (!m_controller || !m_controller->hasClients())
        return;
    const WFadeScrollState next
        = wFadeScrollStateOf(m_controller->offset(), m_controller->minExtent(), m_controller->maxExtent());
    if (next == m_state)
        return;
    m_state = next;
    apply();
}

void FadingEdgeScrollView::apply()
{
    const WFadeStops stops = fadeStops();
    m_effect->setFade(m_direction, m_reverse, stops);
    QPalette palette = m_seam->palette();
    palette.setColor(QPalette::Window, seamColor().toQColor());
    m_seam->setPalette(palette);
    m_seam->setVisible(stops.endFade);
    placeSeam();
    if (stops.endFade)
        m_seam->raise();
}

void FadingEdgeScrollView::placeSeam()
{
    // 1.5 h high, 1 h below the bottom edge: only its top sliver shows over the last line of pixels.
    const double height = WScreenUtil::instance().h(1.5);
    const double below = WScreenUtil::instance().h(1);
    m_seam->setGeometry(0, int(std::lround(this->height() + below - height)), width(), int(std::ceil(height)));
}

void FadingEdgeScrollView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSeam();
    recompute();
}

bool FadingEdgeScrollView::event(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        apply();
    return QWidget::event(event);
}

WFadingScrollView::WFadingScrollView(Params params, QWidget* parent)
    : QWidget(parent)
    , m_controller(params.controller)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* area = qobject_cast<QAbstractScrollArea*>(params.child);
    if (!params.alwaysWrap && area) {
        // A scroll view is faded as it is: it must carry its own controller.
        m_fading = FadingEdgeScrollView::fromScrollView(area, params.gradientFractionOnEnd, params.color, false, this);
        m_controller = WScrollController::of(area);
    } else {
        if (!m_controller) {
            m_controller = new WScrollController(this);
            m_ownsController = true;
        }
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (params.neverScrollable)
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* holder = new QWidget;
        holder->setAutoFillBackground(false);
        auto* inner = new QVBoxLayout(holder);
        const QMarginsF padding = params.padding.value_or(QMarginsF());
        inner->setContentsMargins(padding.toMargins());
        if (params.child)
            inner->addWidget(params.child);
        inner->addStretch(1);
        scroll->setWidget(holder);
        scroll->viewport()->setAutoFillBackground(false);
        m_controller->attach(scroll);
        if (params.neverScrollable)
            scroll->verticalScrollBar()->setEnabled(false);
        m_fading = FadingEdgeScrollView::fromSingleChildScrollView(scroll, params.gradientFractionOnEnd, params.color, this);
    }
    layout->addWidget(m_fading);
}
