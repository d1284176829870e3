/*
 * Draws a switch, a checkbox and a slider by hand and reports user input through the handlers in
 * their parameters. For the switch and checkbox, resolveLook reduces the parameters to plain look
 * values, which the constructor uses and paintEvent draws. A tap on either leaves its stored value
 * alone and only tells the owner, whereas the slider stores the new value before reporting it. The
 * themed variants add no drawing: they translate their parameters into those of the plain control,
 * reading the theme's colours at that moment.
 */
#include "ui_kit/controls/w_toggles.h"

#include "kit/theme/app_theme.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/widgets/w_paint_color.h"
#include "ui_kit/widgets/w_tap_handler.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The switch's own proportions: 51 by 31, the thumb 2 in from the track's edge.
constexpr double kSwitchAspect = 51.0 / 31.0;

// Rounds to the nearest whole pixel; negative sizes become 0.
int toggleRound(double v)
{
    return std::max(0, int(std::lround(v)));
}

} // namespace

WSwitchLook WSwitch::resolveLook(const Params& p)
{
    WSwitchLook look;
    look.enabled = p.enabled.value_or(true);
    look.trackColor = p.value ? p.activeColor : p.inactiveTrackColor;
    look.opacity = look.enabled ? 1.0 : p.disabledOpacity;
    // The height follows from the width, so the proportions hold: a width of 51 gives 51x31.
    // Without a width, the scaled height of 32 sets the width instead.
    if (p.width)
        look.size = QSizeF(*p.width, *p.width / kSwitchAspect);
    else
        look.size = QSizeF(32_h * kSwitchAspect, 32_h);
    return look;
}

WSwitch::WSwitch(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_look(resolveLook(m_params))
{
    setFixedSize(toggleRound(m_look.size.width()), toggleRound(m_look.size.height()));
    setCursor(m_look.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Taken in every state, so nothing beneath sees a tap on a disabled switch.
    WTapTracker::attachButton(
        this,
        [this] {
            if (!m_look.enabled || !m_params.onChanged)
                return;
            // Asks for the opposite of the stored value. Value and handler are copied first, so
            // the call does not depend on the switch's members if the handler destroys it.
            const bool next = !m_params.value;
            const auto handler = m_params.onChanged;
            handler(next);
        },
        QStringLiteral("WSwitch"));
}

QSize WSwitch::sizeHint() const
{
    return QSize(toggleRound(m_look.size.width()), toggleRound(m_look.size.height()));
}

void WSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_look.opacity);
    // Half a pixel is left free on each side for the smoothed edge.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(wPaintColor(m_look.trackColor));
    painter.drawRoundedRect(track, r, r);
    // The 2-in-31 margin scales with the track. In a 51x31 widget the track is 50x30, the inset
    // about 1.94 and the thumb about 26.1 across, so its left edge sits at about 2.4 when off and
    // 22.4 when on.
    const double inset = track.height() * 2.0 / 31.0;
    const double d = track.height() - inset * 2;
    const double x = m_params.value ? track.right() - inset - d : track.left() + inset;
    const QRectF thumb(x, track.top() + inset, d, d);
    painter.setBrush(QColor(0, 0, 0, 28));
    // A shadow, painted before the thumb. It is moved down by 6% of the diameter and grown by half
    // a pixel, so that only a thin rim shows.
    painter.drawEllipse(thumb.translated(0, d * 0.06).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setBrush(wPaintColor(m_look.thumbColor));
    painter.drawEllipse(thumb);
}

// The thumb colour is not passed on, so it stays at the plain switch's default.
WSwitch::Params TSwitch::toSwitch(const Params& p)
{
    const WColorTheme& c = myColorTheme();
    return WSwitch::Params {
        .value = p.value,
        .onChanged = p.onChanged,
        .activeColor = c.switchActiveColor(),
        .inactiveTrackColor = theming(wWithOpacity(c.neutral1, 0.1), c.neutral5),
        .enabled = p.enabled,
        .disabledOpacity = p.disabledOpacity,
        .width = p.width,
    };
}

TSwitch::TSwitch(Params params, QWidget* parent)
    : WSwitch(toSwitch(params), parent)
{ }

void WCheckboxLook::paint(QPainter& painter, const QRectF& area) const
{
    // Saved because the transform, pen and brush all change below, and the painter belongs to the
    // caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on the 24-unit layout and scaled to the area: an 18-unit box, 3 in from each edge.
    const double scale = std::min(area.width(), area.height()) / 24.0;
    // The origin moves to the centre, so the coordinates below run from -12 to 12. The shorter
    // side sets the scale: a 48x36 area gives 1.5, with the box centred in the spare width.
    painter.translate(area.center());
    painter.scale(scale, scale);
    // A pen paints half its width on either side of the outline. With a border of 1.5 the box
    // starts at -8.25 and is 16.5 wide, so the painted outer edge lands exactly on -9 and 9.
    const double half = borderWidth / 2;
    const QRectF box(-9 + half, -9 + half, 18 - borderWidth, 18 - borderWidth);
    painter.setBrush(wPaintColor(fill));
    painter.setPen(QPen(wPaintColor(border), borderWidth));
    painter.drawRoundedRect(box, 4, 4);
    if (checked) {
        QPainterPath tick;
        tick.moveTo(-4.6, 0.2);
        tick.lineTo(-1.4, 3.4);
        tick.lineTo(4.8, -3.6);
        QPen pen(wPaintColor(check), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }
    painter.restore();
}

WCheckboxLook WCheckbox::resolveLook(const Params& p)
{
    // The platform theme's primary colour stands in for colours left unset.
    const WColor primary
        = AppTheme::instance().isInitialized() ? myTheme().themeData().colorScheme.primary : WColors::systemBlue;
    WCheckboxLook look;
    look.size = p.size;
    look.checked = p.value;
    look.borderWidth = p.borderWidth;
    look.check = p.value ? p.checkColor : WColors::transparent;
    // Fill and border fall back separately: giving only activeColor recolours the border of a
    // checked box and leaves its fill at the primary colour.
    look.fill = p.value ? p.fillColor.value_or(primary) : p.inactiveFillColor.value_or(WColors::transparent);
    look.border = p.value ? p.activeColor.value_or(primary) : p.inactiveBorderColor;
    return look;
}

WCheckbox::WCheckbox(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_look(resolveLook(m_params))
{
    const QSize hint = sizeHint();
    // m_params must already be set here, since the hint is computed from it.
    setFixedSize(hint);
    // Without a handler no tap tracking is attached, unlike the switch, which takes taps in every
    // state. The handler itself is the tap action, so the new value is for the owner to decide.
    if (m_params.onChanged) {
        setCursor(Qt::PointingHandCursor);
        WTapTracker::attachButton(this, m_params.onChanged, QStringLiteral("WCheckbox"));
    }
}

QSize WCheckbox::sizeHint() const
{
    const QMarginsF pad = m_params.padding.value_or(QMarginsF());
    // Padding enlarges the widget, and with it the area that takes taps, but not the drawn box:
    // size 20 with 8 on each side gives a 36x36 widget.
    return QSize(
        toggleRound(m_params.size + pad.left() + pad.right()), toggleRound(m_params.size + pad.top() + pad.bottom()));
}

void WCheckbox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QMarginsF pad = m_params.padding.value_or(QMarginsF());
    m_look.paint(painter, QRectF(pad.left(), pad.top(), m_params.size, m_params.size));
}

// activeColor and fillColor are passed on even when unset, so the primary colour fallback in
// WCheckbox::resolveLook still applies to them. The unchecked border gets its default here.
WCheckbox::Params TCheckbox::toCheckbox(const Params& p)
{
    const WColorTheme& c = myColorTheme();
    return WCheckbox::Params {
        .value = p.value,
        .onChanged = p.onChanged,
        .padding = p.padding,
        .size = p.size,
        .activeColor = p.activeColor,
        .fillColor = p.fillColor,
        .inactiveFillColor = p.inactiveFillColor,
        .inactiveBorderColor = p.inactiveBorderColor.value_or(wWithOpacity(c.neutral1, 0.2)),
        .checkColor = c.neutral9,
        .borderWidth = 1.5,
    };
}

WCheckboxLook TCheckbox::resolveLook(const Params& params)
{
    // Uses the same mapping as the constructor, so this look matches what a widget built from
    // these parameters draws.
    return WCheckbox::resolveLook(toCheckbox(params));
}

TCheckbox::TCheckbox(Params params, QWidget* parent)
    : WCheckbox(toCheckbox(params), parent)
{ }

WSlider::WSlider(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Leaves 4 above and below the thumb, enough for its shadow, which reaches 1.5 past the
    // thumb's lower edge.
    setFixedHeight(toggleRound(thumbRadius() * 2 + 8));
    if (m_params.onChanged)
        setCursor(Qt::PointingHandCursor);
}

// Does not call onChanged, so an owner can set the value from inside its handler without a loop.
// The value is stored unclamped; painting limits the thumb's position.
void WSlider::setValue(double value)
{
    if (m_params.value == value)
        return;
    m_params.value = value;
    update();
}

double WSlider::thumbRadius() const
{
    return 8_w;
}

QSize WSlider::sizeHint() const
{
    return QSize(200, toggleRound(thumbRadius() * 2 + 8));
}

// Maps a pointer position to a value. The thumb's centre travels from r to width - r: with width
// 216 and r 8 the span is 200, so x = 58 gives t = 0.25, or 250 on a 0 to 1000 range. Positions
// beyond the ends give min or max.
double WSlider::valueAt(double x) const
{
    const double r = thumbRadius();
    // At least 1, so a slider no wider than its thumb does not divide by zero.
    const double span = std::max(1.0, width() - 2 * r);
    const double t = std::clamp((x - r) / span, 0.0, 1.0);
    return m_params.min + t * (m_params.max - m_params.min);
}

void WSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double r = thumbRadius();
    const double cy = height() / 2.0;
    const double span = std::max(1.0, width() - 2 * r);
    const double range = m_params.max - m_params.min;
    // The inverse of valueAt, so the thumb lands under the pointer: 250 of 1000 comes back to x =
    // 58 in that example. An empty or reversed range puts the thumb at the left end.
    const double t = range > 0 ? std::clamp((m_params.value - m_params.min) / range, 0.0, 1.0) : 0.0;
    const double x = r + t * span;
    constexpr double kTrack = 4;
    painter.setPen(Qt::NoPen);
    painter.setBrush(wPaintColor(m_params.inactiveColor));
    painter.drawRoundedRect(QRectF(r, cy - kTrack / 2, span, kTrack), kTrack / 2, kTrack / 2);
    painter.setBrush(wPaintColor(m_params.activeColor));
    painter.drawRoundedRect(QRectF(r, cy - kTrack / 2, x - r, kTrack), kTrack / 2, kTrack / 2);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QPointF(x, cy + 1), r + 0.5, r + 0.5);
    painter.setBrush(wPaintColor(m_params.thumbColor));
    painter.drawEllipse(QPointF(x, cy), r, r);
}

void WSlider::mousePressEvent(QMouseEvent* event)
{
    if (!m_params.onChanged) {
        // Ignoring the press lets it travel on to the parent, so a slider without a handler does
        // not swallow clicks.
        event->ignore();
        return;
    }
    report(event->position().x());
}

void WSlider::mouseMoveEvent(QMouseEvent* event)
{
    // Qt keeps sending moves to the pressed widget even outside its bounds; valueAt clamps those
    // to the ends.
    if (m_params.onChanged && (event->buttons() & Qt::LeftButton))
        report(event->position().x());
}

void WSlider::report(double x)
{
    // Drawn at once where the pointer is; the owner's next value replaces it.
    m_params.value = valueAt(x);
    update();
    const double value = m_params.value;
    // The closure holds copies and not the slider, so it stays valid if the handler changes or
    // deletes the slider. As the value is already stored, an owner that sets the same value back
    // causes no further repaint.
    auto handler = m_params.onChanged;
    wRunTapHandler([handler, value] { handler(value); }, QStringLiteral("WSlider"));
}

// The range is fixed at 0 to 1000, so callers scale their own values to it; 500 sits in the
// middle.
TSlider::TSlider(double value, std::function<void(double)> onChanged, WColor activeColor, QWidget* parent)
    : WSlider(
        {
            .value = value,
            .onChanged = std::move(onChanged),
            .activeColor = activeColor,
            .inactiveColor = wWithOpacity(myColorTheme().neutral1, 0.2),
            .thumbColor = WColors::white,
            .min = 0,
            .max = 1000,
        },
        parent)
{ }
