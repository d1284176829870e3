#include "kit/ui/w_custom_loading.h"

#include "kit/ui/w_build_context_extension.h"
#include "kit/ui/w_loading.h"
#include "kit/w_i18n.h"
#include "kit/w_messages.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QLabel* centredLabel(const QString& text, double size, QColor color, int weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(int(std::lround(size)));
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

WProgressBarView::WProgressBarView(QColor color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WProgressBarView::setValue(double fraction)
{
    m_value = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
    update();
}

void WProgressBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = rect();
    const double radius = track.height() / 2;
    QColor back = m_color;
    back.setAlphaF(m_color.alphaF() * 0.2);
    painter.setBrush(back);
    painter.drawRoundedRect(track, radius, radius);
    if (m_value <= 0)
        return;
    painter.setBrush(m_color);
    painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * m_value, track.height()), radius, radius);
}

WPillButton::WPillButton(const QString& text, QColor color, QWidget* parent)
    : QPushButton(text, parent)
    , m_color(color)
{
    setCursor(Qt::PointingHandCursor);
    QFont font = this->font();
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    setFont(font);
}

QSize WPillButton::sizeHint() const
{
    const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    return QSize(text.width() + 40, text.height() + 14);
}

void WPillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = m_color;
    fill.setAlphaF(isDown() ? 0.22 : 0.1);
    painter.setBrush(fill);
    QColor line = m_color;
    line.setAlphaF(0.35);
    painter.setPen(QPen(line, 1));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(m_color);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

int WCustomLoading::maxContentWidth()
{
    return int(std::lround(WBuildContextExtension::w(270) - 36));
}

WCustomLoading::WCustomLoading(WCustomLoadingOptions options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("WCustomLoading"));
    setMaximumWidth(maxContentWidth());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    column->addWidget(new WLoading(14, m_options.color, true, this), 0, Qt::AlignHCenter);
    if (m_options.title && !m_options.title->isEmpty()) {
        QLabel* title = centredLabel(*m_options.title, WBuildContextExtension::sp(16), m_options.textColor, 600, this);
        title->setObjectName(QStringLiteral("title"));
        column->addWidget(title);
    }
    if (m_options.description && !m_options.description->isEmpty()) {
        QLabel* description
            = centredLabel(*m_options.description, WBuildContextExtension::sp(13), m_options.textColor, 400, this);
        description->setObjectName(QStringLiteral("description"));
        column->addWidget(description);
    }
    if (m_options.showPercent && m_options.percent) {
        m_progress = new WProgressBarView(m_options.progressColor, this);
        m_progress->setObjectName(QStringLiteral("progress"));
        m_progress->setMinimumWidth(maxContentWidth() - 40);
        column->addWidget(m_progress);
        QPointer<WProgressBarView> bar = m_progress;
        m_subscription = m_options.percent->listen([bar](const double& value) {
            if (bar)
                bar->setValue(value);
        });
    }
    m_cancel = new WPillButton(wTr(WMessages::instance().commonCancel), m_options.textColor, this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    connect(m_cancel, &QPushButton::clicked, this, [this]() {
        if (m_options.onCancel)
            m_options.onCancel();
    });
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);

    const int delay = m_options.cancelDelayMs.value_or(0);
    if (delay <= 0) {
        m_cancelOffered = true;
    } else {
        m_cancel->hide();
        m_cancelTimer = WUiClock::instance().singleShot(delay, this, [this]() {
            m_cancelOffered = true;
            m_cancel->show();
        });
    }
}

WCustomLoading::~WCustomLoading()
{
    m_subscription.cancel();
    m_cancelTimer.cancel();
}

WLoadingWithDetails::WLoadingWithDetails(WLoadingWithDetailsOptions options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("WLoadingWithDetails"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    QWidget* indicator = m_options.indicator
        ? m_options.indicator
        : new WFadingCircle(m_options.size, m_options.color.value_or(QColor(Qt::white)), this);
    indicator->setParent(this);
    m_column->addWidget(indicator, 0, Qt::AlignHCenter);
    if (m_options.showPending && m_options.pendingWidget) {
        m_options.pendingWidget->setParent(this);
        m_options.pendingWidget->setObjectName(QStringLiteral("pending"));
        m_column->addWidget(m_options.pendingWidget, 0, Qt::AlignHCenter);
    } else if (m_options.pendingWidget) {
        m_options.pendingWidget->setParent(this);
        m_options.pendingWidget->hide();
    }
    WUiClock::instance().singleShot(m_options.detailsDelayMs, this, [this]() { showDetails(); });
}

void WLoadingWithDetails::showDetails()
{
    m_detailsShown = true;
    if (m_options.pendingWidget)
        m_options.pendingWidget->hide();
    const QColor color = m_options.color.value_or(QColor(Qt::white));
    if (!m_options.title.trimmed().isEmpty()) {
        QLabel* title = centredLabel(m_options.title, WBuildContextExtension::sp(16), color, 600, this);
        title->setObjectName(QStringLiteral("title"));
        m_column->addWidget(title);
    }
    if (!m_options.description.trimmed().isEmpty()) {
        QLabel* description = centredLabel(m_options.description, WBuildContextExtension::sp(13), color, 400, this);
        description->setObjectName(QStringLiteral("description"));
        description->setFixedWidth(int(std::lround(WBuildContextExtension::w(200))));
        m_column->addWidget(description, 0, Qt::AlignHCenter);
    }
    updateGeometry();
    adjustSize();
}
