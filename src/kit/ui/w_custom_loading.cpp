/*
 * Draws the kit's loading panels and the small controls they are made of. WCustomLoading stacks an
 * indicator, optional texts, an optional progress bar fed by a subscription, and a cancel pill
 * that is there from the start or fades in after a delay. WLoadingWithDetails shows an indicator
 * first and, when its timer fires, swaps the content below it for the details. Both hand the
 * changing part to a WAnimationSwitcher and use its key to mark a new state. The destructors
 * cancel the timers and the subscription.
 */
#include "kit/ui/w_custom_loading.h"

#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_animation_switcher.h"
#include "kit/ui/w_loading.h"
#include "kit/w_i18n.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QLabel* loadingLabel(const QString& text, const WTextStyle& style, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(style.toFontOver(label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A label with `top` pixels of room above it.
QWidget* loadingPadded(QWidget* child, double top, QWidget* parent, double bottom = 0)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    // Margins are whole pixels, so fractional room is rounded: 6.5 becomes 7.
    layout->setContentsMargins(0, int(std::lround(top)), 0, int(std::lround(bottom)));
    layout->setSpacing(0);
    // The layout moves the child into the box, whatever parent it was created with, so deleting
    // the box deletes the child too.
    layout->addWidget(child);
    return box;
}

QColor loadingNeutral1()
{
    return myColorTheme().neutral1.toQColor();
}

// The style's own colour, else the theme's text colour.
QColor loadingTextColor(const WTextStyle& style)
{
    return (style.color ? *style.color : myColorTheme().text).toQColor();
}

} // namespace

// The track is the bar's colour at a fifth of its alpha: an alpha of 0.5 gives a track of 0.1.
WProgressBarView::WProgressBarView(QColor color, QWidget* parent)
    : WProgressBarView(
        color, QColor::fromRgbF(color.redF(), color.greenF(), color.blueF(), color.alphaF() * 0.2), parent)
{ }

WProgressBarView::WProgressBarView(QColor color, QColor trackColor, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_track(trackColor)
{
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WProgressBarView::setValue(double fraction)
{
    // NaN and the infinities count as 0; the test is needed because std::clamp lets a NaN through.
    // Other values are limited to the range, so 1.7 becomes 1.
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
    painter.setBrush(m_track);
    painter.drawRoundedRect(track, radius, radius);
    // Without this return the minimum width below would show a dot for no progress.
    if (m_value <= 0)
        return;
    // The filled part is never narrower than it is high, so its ends stay round: on a track 200
    // wide and 4 high, 0.01 asks for 2 pixels and gets 4.
    painter.setBrush(m_color);
    painter.drawRoundedRect(
        QRectF(track.left(), track.top(), std::max(track.height(), track.width() * m_value), track.height()), radius,
        radius);
}

WPillButton::WPillButton(const QString& text, QColor color, QWidget* parent, Style style)
    : QPushButton(text, parent)
    , m_color(color)
    , m_style(style)
{
    setCursor(Qt::PointingHandCursor);
    QFont font = this->font();
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    setFont(font);
}

// Only the filled style reads these values. A line height of 0 or less falls back to the height of
// the text in the current font. updateGeometry makes the layout ask for the size hint again.
void WPillButton::setMetrics(QMarginsF padding, double lineHeight)
{
    m_padding = padding;
    m_lineHeight = lineHeight;
    updateGeometry();
}

QSize WPillButton::sizeHint() const
{
    const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    // The outlined style ignores setMetrics and adds a fixed 40 to the text's width and 14 to its
    // height.
    if (m_style == Style::outlined)
        return QSize(text.width() + 40, text.height() + 14);
    const double line = m_lineHeight > 0 ? m_lineHeight : text.height();
    // Rounded up so that the text is not cut: a line of 15.6 with 6 above and 6 below makes 27.6
    // and gives 28.
    return QSize(int(std::ceil(text.width() + m_padding.left() + m_padding.right())),
        int(std::ceil(line + m_padding.top() + m_padding.bottom())));
}

void WPillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_style == Style::filled) {
        const QRectF box = rect();
        QColor fill = m_color;
        // These alphas are shares of the colour's own, so a half transparent colour gives a fill
        // of 0.05, or 0.1 while pressed. The outlined style below sets its fill and line alphas
        // outright instead.
        fill.setAlphaF(m_color.alphaF() * (isDown() ? 0.2 : 0.1));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        QColor text = m_color;
        text.setAlphaF(m_color.alphaF() * 0.8);
        painter.setPen(text);
        painter.drawText(rect(), Qt::AlignCenter, this->text());
        return;
    }
    // The half pixel inset puts the 1 pixel pen on pixel centres; on the edge itself, half of the
    // line would fall outside the widget.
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
    // The 36 is taken off after scaling and is not scaled itself: a w(270) of 270 leaves 234, one
    // of 540 leaves 504.
    return int(std::lround(WScreenUtil::instance().w(270) - 36));
}

WCustomLoading::WCustomLoading(WCustomLoadingOptions options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("WCustomLoading"));
    setMaximumWidth(maxContentWidth());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(new WLoading(14, m_options.color, true, this), 0, Qt::AlignHCenter);
    // An empty title is treated like an absent one, so it leaves no padding behind; the
    // description follows the same rule.
    if (m_options.title && !m_options.title->isEmpty()) {
        const WTextStyle style
            = myTextTheme().mediumSystem.copyWith({ .fontSize = 16_sp, .height = 1.3, .letterSpacing = -0.41 });
        // textColor reaches the title here and the pill through cancelColor; the description keeps
        // its style's or the theme's colour.
        const QColor color = m_options.textColor.value_or(loadingTextColor(style));
        QLabel* title = loadingLabel(*m_options.title, style, color, this);
        title->setObjectName(QStringLiteral("title"));
        column->addWidget(loadingPadded(title, WScreenUtil::instance().h(6), this));
    }
    if (m_options.description && !m_options.description->isEmpty()) {
        const WTextStyle& style = myTextTheme().textMedium;
        QLabel* description = loadingLabel(*m_options.description, style, loadingTextColor(style), this);
        description->setObjectName(QStringLiteral("description"));
        column->addWidget(loadingPadded(description, WScreenUtil::instance().h(2), this));
    }
    // The bar needs both the flag and a source of values; with only one of them, nothing is built
    // and nothing is listened to.
    if (m_options.showPercent && m_options.percent) {
        QColor bar = loadingNeutral1();
        bar.setAlphaF(bar.alphaF() * 0.9);
        const QColor track = m_options.trackColor.value_or(myColorTheme().neutral4.toQColor());
        m_progress = new WProgressBarView(bar, track, this);
        m_progress->setObjectName(QStringLiteral("progress"));
        m_progress->setMinimumWidth(int(std::lround(WScreenUtil::instance().w(220))));
        // A given progressPadding counts both above and below the bar. Without it there is h(14)
        // above and nothing below.
        column->addWidget(loadingPadded(m_progress, m_options.progressPadding.value_or(WScreenUtil::instance().h(14)),
            this, m_options.progressPadding.value_or(0)));
        // The listener holds a guarded pointer to the bar, so a value that arrives after the bar
        // is gone is ignored.
        QPointer<WProgressBarView> target = m_progress;
        m_subscription = m_options.percent->listen([target](const double& value) {
            if (target)
                target->setValue(value);
        });
    }

    m_cancel = new WPillButton(wTr(Msg::commonCancel), cancelColor(), this, WPillButton::Style::filled);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    const WTextStyle cancelStyle = myTextTheme().medium.copyWith({ .fontSize = 12_sp, .height = 1.3 });
    m_cancel->setFont(cancelStyle.toFontOver(m_cancel->font()));
    const WScreenUtil& screen = WScreenUtil::instance();
    m_cancel->setMetrics(QMarginsF(screen.w(20), screen.h(6), screen.w(20), screen.h(6)), 12_sp * 1.3);
    // Until cancelPill boxes it, the button is a direct child that no layout places, so it would
    // show in the panel's corner if it were not hidden.
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, [this]() {
        if (m_options.onCancel)
            m_options.onCancel();
    });
    // Without a delay the pill is there from the first frame; after one it fades in.
    const int delay = m_options.cancelDelayMs.value_or(0);
    // A missing, zero or negative delay offers the pill at once.
    m_cancelOffered = delay <= 0;
    // No child under the key "false" stands for the waiting state. offerCancel later passes the
    // pill with "true", and that change starts the fade.
    m_cancelArea = new WAnimationSwitcher(m_cancelOffered ? cancelPill() : nullptr, kCancelFadeMs,
        m_cancelOffered ? QStringLiteral("true") : QStringLiteral("false"));
    m_cancelArea->setParent(this);
    column->addWidget(m_cancelArea, 0, Qt::AlignHCenter);
    if (!m_cancelOffered)
        m_cancelTimer = WUiClock::instance().singleShot(delay, this, [this]() { offerCancel(); });
}

WCustomLoading::~WCustomLoading()
{
    // Cancelled before the members and child widgets that the callbacks use are destroyed.
    m_subscription.cancel();
    m_cancelTimer.cancel();
}

QColor WCustomLoading::cancelColor() const
{
    return m_options.textColor.value_or(loadingNeutral1());
}

// Runs once per panel, either from the constructor or from offerCancel. The box has no parent
// until the switcher's layout adopts it.
QWidget* WCustomLoading::cancelPill()
{
    // The pill sits 14h below what is above it, inside the area that fades in.
    QWidget* pill = loadingPadded(m_cancel, WScreenUtil::instance().h(14), nullptr);
    // The constructor hid the button explicitly, and such a widget stays hidden when its parent is
    // shown, so it needs its own show.
    m_cancel->show();
    return pill;
}

void WCustomLoading::offerCancel()
{
    m_cancelOffered = true;
    m_cancelArea->setChild(cancelPill(), QStringLiteral("true"));
}

WLoadingWithDetails::WLoadingWithDetails(WLoadingWithDetailsOptions options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("WLoadingWithDetails"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_spacer = new QWidget(this);
    m_spacer->setFixedHeight(int(std::lround(WScreenUtil::instance().h(4))));
    column->addWidget(m_spacer);
    // An indicator passed in is taken over: setParent below makes this panel its owner, just as
    // for the one built here.
    QWidget* indicator = m_options.indicator
        ? m_options.indicator
        : new WFadingCircle(m_options.size, m_options.color.value_or(QColor(Qt::white)), this);
    indicator->setParent(this);
    column->addWidget(indicator, 0, Qt::AlignHCenter);
    if (m_options.pendingWidget) {
        // The pending view waits hidden under the panel until buildDetails moves it into a box.
        m_options.pendingWidget->setParent(this);
        m_options.pendingWidget->hide();
    }
    // showDetails has not run yet, so the first content is the pending box if showPending is set
    // and nothing otherwise.
    m_switcher = new WAnimationSwitcher(buildDetails(), kSwitchMs, switchKey());
    m_switcher->setParent(this);
    column->addWidget(m_switcher, 0, Qt::AlignHCenter);
    // Sets the first width and the spacer. The switcher already holds the current key, so the
    // content is not built a second time.
    relayout();
    m_timer = WUiClock::instance().singleShot(m_options.detailsDelayMs, this, [this]() { showDetails(); });
}

WLoadingWithDetails::~WLoadingWithDetails()
{
    m_timer.cancel();
}

int WLoadingWithDetails::panelWidth() const
{
    const double size = m_options.size;
    // The larger of the two widths is taken, so an indicator wider than the text area still fits.
    if (m_detailsShown || m_options.showPending)
        return int(std::lround(std::max(size, WScreenUtil::instance().w(kWideWidth))));
    return int(std::lround(size));
}

QString WLoadingWithDetails::switchKey() const
{
    // Gives 0 to 3: details without the pending flag make 2, with it 3. The pending box and the
    // details box are both plain QWidgets, so the switcher could not tell them apart by class and
    // would swap them without a fade.
    return QString::number(int(m_detailsShown) * 2 + int(m_options.showPending));
}

void WLoadingWithDetails::showDetails()
{
    m_detailsShown = true;
    relayout();
}

QWidget* WLoadingWithDetails::buildDetails()
{
    const QColor color = m_options.color.value_or(QColor(Qt::white));
    const WTextStyle description = myTextTheme().regularSystem.copyWith({ .fontSize = 13_sp, .letterSpacing = -0.41 });
    if (m_detailsShown) {
        const bool hasTitle = !m_options.title.trimmed().isEmpty();
        const bool hasDescription = !m_options.description.trimmed().isEmpty();
        // Texts of blanks only count as missing. With neither text the switcher is left empty,
        // though panelWidth still returns the wide value.
        if (!hasTitle && !hasDescription)
            return nullptr;
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, int(std::lround(WScreenUtil::instance().h(4))), 0, 0);
        layout->setSpacing(int(std::lround(WScreenUtil::instance().h(2))));
        if (hasTitle) {
            const WTextStyle style = myTextTheme().mediumSystem.copyWith({ .fontSize = 17_sp, .letterSpacing = -0.41 });
            QLabel* title = loadingLabel(m_options.title, style, color, box);
            title->setObjectName(QStringLiteral("title"));
            layout->addWidget(title, 0, Qt::AlignHCenter);
        }
        if (hasDescription) {
            QLabel* text = loadingLabel(m_options.description, description, color, box);
            text->setObjectName(QStringLiteral("description"));
            // A fixed width settles where the text wraps, independently of the panel's own width.
            text->setFixedWidth(int(std::lround(WScreenUtil::instance().w(200))));
            layout->addWidget(text, 0, Qt::AlignHCenter);
        }
        return box;
    }
    if (m_options.showPending) {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, int(std::lround(WScreenUtil::instance().h(4))), 0, 0);
        if (QWidget* pending = m_options.pendingWidget) {
            pending->setParent(box);
            // The font and text colour of the view passed in are overwritten, so that it matches
            // the description that may follow it.
            pending->setFont(description.toFontOver(pending->font()));
            QPalette palette = pending->palette();
            palette.setColor(QPalette::WindowText, color);
            pending->setPalette(palette);
            pending->show();
            layout->addWidget(pending, 0, Qt::AlignHCenter);
        }
        return box;
    }
    return nullptr;
}

void WLoadingWithDetails::relayout()
{
    // The gap above the indicator appears together with the content below it.
    m_spacer->setVisible(m_detailsShown || m_options.showPending);
    // Has to come before setChild, which schedules the old box for deletion along with its
    // children. The parent test holds only while the view sits in such a box.
    if (m_detailsShown && m_options.pendingWidget && m_options.pendingWidget->parent() != this) {
        // The pending view leaves with its box; keep it alive for the caller's pointer.
        m_options.pendingWidget->hide();
        m_options.pendingWidget->setParent(this);
    }
    setFixedWidth(panelWidth());
    // The content is rebuilt only for a new state, so a call that changes nothing leaves the shown
    // widgets and a running fade alone.
    if (m_switcher->switcherKey() != switchKey())
        m_switcher->setChild(buildDetails(), switchKey());
    updateGeometry();
    // The width is fixed above, so this lets the height follow the new content.
    adjustSize();
}
