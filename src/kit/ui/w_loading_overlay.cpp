/*
 * Shows one overlay at a time for the whole application, above the child view of a host. The
 * WLoadingOverlay singleton holds the current request, its timer and its panel; show() dismisses
 * what was there, stores the new request and builds a panel when there is a host. A host registers
 * itself when built, places the panel again on every resize and drops the request when destroyed.
 * The panel lays itself out and reports taps back to the singleton.
 */
#include "kit/ui/w_loading_overlay.h"

#include "kit/ui/w_loading.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kBoxPadding = 20;
constexpr int kIconSize = 40;

// The check mark and the cross above success and error texts.
class WOverlayIcon : public QWidget {
public:
    WOverlayIcon(bool success, QColor color, QWidget* parent)
        : QWidget(parent)
        , m_success(success)
        , m_color(color)
    {
        setFixedSize(kIconSize, kIconSize);
        setObjectName(success ? QStringLiteral("successIcon") : QStringLiteral("errorIcon"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_color, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double s = kIconSize;
        if (m_success) {
            QPainterPath path;
            // Points are fractions of the icon's side, so the mark scales with kIconSize: 0.18 of
            // 40 is 7.2.
            path.moveTo(s * 0.18, s * 0.52);
            path.lineTo(s * 0.41, s * 0.74);
            path.lineTo(s * 0.84, s * 0.28);
            painter.drawPath(path);
        } else {
            painter.drawLine(QPointF(s * 0.24, s * 0.24), QPointF(s * 0.76, s * 0.76));
            painter.drawLine(QPointF(s * 0.76, s * 0.24), QPointF(s * 0.24, s * 0.76));
        }
    }

private:
    bool m_success;
    QColor m_color;
};

// The overlay itself: the veil (when the mask asks for one) and the rounded box in the middle.
class WOverlayPanel : public QWidget {
public:
    WOverlayPanel(const WOverlayRequest& request, const WLoadingStyle& style, QWidget* parent)
        : QWidget(parent)
        , m_mask(request.mask)
        , m_dismissOnTap(request.dismissOnTap)
        , m_onTapDismissed(request.onTapDismissed)
        , m_style(style)
    {
        setObjectName(QStringLiteral("WLoadingOverlayPanel"));
        m_box = new QWidget(this);
        m_box->setObjectName(QStringLiteral("box"));
        // The box's layout requests arrive at the box, so the panel has to watch it to learn that
        // its content changed size.
        m_box->installEventFilter(this);
        auto* column = new QVBoxLayout(m_box);
        column->setContentsMargins(kBoxPadding, kBoxPadding, kBoxPadding, kBoxPadding);
        column->setSpacing(10);
        using Kind = WOverlayRequest::Kind;
        switch (request.kind) {
        case Kind::loading: {
            QWidget* indicator
                = style.indicator ? style.indicator(m_box) : new WLoading(12, style.indicatorColor, true, m_box);
            // The style's factory may have given its widget another parent.
            indicator->setParent(m_box);
            column->addWidget(indicator, 0, Qt::AlignHCenter);
            break;
        }
        case Kind::success:
        case Kind::error:
            column->addWidget(
                new WOverlayIcon(request.kind == Kind::success, style.indicatorColor, m_box), 0, Qt::AlignHCenter);
            break;
        case Kind::custom:
            // Without a builder the box holds just the text, if there is one.
            if (request.build) {
                QWidget* view = request.build(m_box, style.indicatorColor, style.indicatorSize);
                view->setParent(m_box);
                column->addWidget(view, 0, Qt::AlignHCenter);
            }
            break;
        case Kind::toast:
            // A toast has no icon, and its single text gets less space above and below.
            column->setContentsMargins(kBoxPadding, 12, kBoxPadding, 12);
            break;
        }
        // Without text m_label stays null, which place() checks.
        if (request.text && !request.text->isEmpty()) {
            auto* label = new QLabel(*request.text, m_box);
            label->setObjectName(QStringLiteral("text"));
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            QFont font = label->font();
            font.setPixelSize(14);
            label->setFont(font);
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, style.textColor);
            label->setPalette(palette);
            column->addWidget(label);
            m_label = label;
        }
    }

    // Lays the panel out over `area` (the host): the whole area when the mask blocks input,
    // only the box when input passes through.
    void place(const QRect& area)
    {
        // The box takes up to 70 percent of the host's width but may always reach 120: a host of
        // 1000 allows 700, one of 100 allows 120.
        const int maxWidth = std::max(120, int(area.width() * 0.7));
        m_box->setMaximumWidth(maxWidth);
        if (m_label) {
            // A short text stays on one line; a long one wraps at the box's widest.
            const int natural = m_label->fontMetrics().horizontalAdvance(m_label->text()) + 2;
            // A wrapping label would otherwise settle for a narrow width. With a box of at most
            // 700 a text of 198 pixels gets 200, and one of 900 gets 660, the room between the
            // paddings.
            m_label->setMinimumWidth(std::min(natural, maxWidth - 2 * kBoxPadding));
        }
        const QSize hint = m_box->sizeHint().boundedTo(QSize(maxWidth, area.height()));
        // QRect::center() rounds down, which the added 1 makes up for: in a host 1000 wide a box
        // of 200 starts at 499 - 100 + 1 = 400 and leaves 400 on both sides.
        const QRect box(area.center().x() - hint.width() / 2 + 1, area.center().y() - hint.height() / 2 + 1,
            hint.width(), hint.height());
        if (m_mask == WLoadingMask::none) {
            // The panel shrinks to the box, so the mouse reaches the view everywhere else.
            setGeometry(box);
            m_box->setGeometry(rect());
        } else {
            setGeometry(area);
            // The area starts at (0, 0), as callers pass the host's rect(), so the box has the
            // same position in the panel as in the host.
            m_box->setGeometry(box);
        }
        update();
    }

    QRect boxRect() const { return m_box->geometry(); }

protected:
    // Content that grows later (a cancel button appearing, details shown) re-centres the box.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_box && event->type() == QEvent::LayoutRequest && parentWidget())
            place(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // With another mask nothing is painted outside the box, though the panel may still cover
        // the host and take its input.
        if (m_mask == WLoadingMask::black)
            painter.fillRect(rect(), QColor(0, 0, 0, 128));
        QPainterPath box;
        box.addRoundedRect(QRectF(m_box->geometry()), m_style.radius, m_style.radius);
        painter.fillPath(box, m_style.backgroundColor);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // An ignored mouse event would travel on to the parent widgets.
        event->accept();
        if (m_dismissOnTap) {
            // Closing destroys this panel: leave the event first.
            QMetaObject::invokeMethod(
                qApp,
                [panel = QPointer<QWidget>(this), onTapDismissed = m_onTapDismissed]() {
                    WLoadingOverlay& overlay = WLoadingOverlay::instance();
                    // Another show() may have replaced this panel before the queued call runs; the
                    // newer overlay must not be dismissed by the old tap.
                    if (!panel || overlay.panel() != panel)
                        return;
                    // Dismissed before the callback, so an overlay that the callback shows stays
                    // up.
                    overlay.dismiss();
                    if (onTapDismissed)
                        onTapDismissed();
                },
                Qt::QueuedConnection);
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }

private:
    WLoadingMask m_mask;
    bool m_dismissOnTap;
    std::function<void()> m_onTapDismissed;
    WLoadingStyle m_style;
    QWidget* m_box = nullptr;
    QLabel* m_label = nullptr;
};

} // namespace

WLoadingOverlay& WLoadingOverlay::instance()
{
    static WLoadingOverlay overlay;
    return overlay;
}

void WLoadingOverlay::show(WOverlayRequest request)
{
    dismiss();
    m_request = request;
    // Each show gets its own number, which its timer remembers: if the timer of show 3 fires after
    // show 4 has begun, it finds 4 and does nothing.
    const quint64 shown = ++m_generation;
    // A timed message ends on time even while no host draws it.
    if (request.durationMs) {
        m_timer = WUiClock::instance().singleShot(*request.durationMs, nullptr, [this, shown]() {
            if (m_generation == shown && m_request)
                dismiss();
        });
    }
    // The request is already stored, so isShowing() is true even though no panel is made.
    if (!m_host)
        return;
    auto* panel = new WOverlayPanel(request, m_style, m_host);
    m_panel = panel;
    // Placed before it is shown, so it never appears at a wrong position, then raised above the
    // host's child.
    panel->place(m_host->rect());
    panel->show();
    panel->raise();
}

void WLoadingOverlay::dismiss()
{
    m_timer.cancel();
    m_request.reset();
    if (m_panel) {
        // The member is cleared first, so panel() no longer returns the old one. Deletion waits
        // for the event loop, because the call may come from a widget inside the panel, such as a
        // cancel button.
        QWidget* panel = m_panel;
        m_panel = nullptr;
        panel->hide();
        panel->deleteLater();
    }
}

bool WLoadingOverlay::isShowing() const
{
    // The request decides, not the panel, which may be absent without a host.
    return m_request.has_value();
}

std::optional<WOverlayRequest> WLoadingOverlay::currentRequest() const
{
    return m_request;
}

QWidget* WLoadingOverlay::panel() const
{
    return m_panel;
}

WLoadingOverlayHost::WLoadingOverlayHost(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
{
    setObjectName(QStringLiteral("WLoadingOverlayHost"));
    if (child) {
        child->setParent(this);
        child->show();
    }
    // The host built last takes over from an earlier one.
    WLoadingOverlay::instance().m_host = this;
}

WLoadingOverlayHost::~WLoadingOverlayHost()
{
    WLoadingOverlay& overlay = WLoadingOverlay::instance();
    // A host that has been replaced leaves the newer one's overlay alone. The panel needs no
    // deletion here, as it is a child of its host.
    if (overlay.m_host == this) {
        overlay.m_timer.cancel();
        overlay.m_request.reset();
    }
}

void WLoadingOverlayHost::placePanel()
{
    WLoadingOverlay& overlay = WLoadingOverlay::instance();
    // The cast holds because show() stores nothing but a WOverlayPanel in m_panel.
    if (overlay.m_host == this && overlay.m_panel)
        static_cast<WOverlayPanel*>(overlay.m_panel.data())->place(rect());
}

void WLoadingOverlayHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
    placePanel();
}
