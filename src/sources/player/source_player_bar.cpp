/*
 * Shows the state of an audio player and lets a tap play or pause it. The constructor loads the
 * location if needed, copies the player's current values and then follows its signals, each of
 * which updates a field and asks for a repaint. Taps go to the player alone, and the control
 * changes when the player reports its new state. Painting and tap handling share playArea, so the
 * drawn circle and the area that reacts stay together.
 */
#include "sources/player/source_player_bar.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/widgets/w_tap_handler.h"

#include <QPainter>
#include <QPainterPath>

SourcePlayerBar::SourcePlayerBar(IAudioPlayer* player, QString location, std::optional<qint64> initialDurationSec,
    std::optional<WColor> background, QWidget* parent)
    : QWidget(parent)
    , m_player(player)
    , m_location(std::move(location))
    , m_background(background.value_or(myColorTheme().neutral7))
{
    if (initialDurationSec)
        m_totalMs = *initialDurationSec * 1000;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The bar keeps its clicks from an enclosing card; a tap on the control plays or pauses.
    WTapTracker::attach(this,
        { .onTap =
                [this] {
                    // The guarded pointer turns null when the player is destroyed before the bar,
                    // so it is checked at each tap.
                    if (!m_player)
                        return;
                    if (m_playing)
                        m_player->pause();
                    else
                        m_player->resume();
                },
            .press = WTapTracker::Take::all,
            .release = WTapTracker::Take::all,
            .releaseAlone = true,
            .releaseArea = [this](const QPointF& position) { return playArea().contains(position); },
            .tag = QStringLiteral("SourcePlayerBar") });
    // Without a player the bar still paints, with position 0 and the given duration.
    if (!m_player)
        return;
    // Setting the source again could restart media that is already loaded, so a player that holds
    // this location is left as it is.
    if (m_player->source() != m_location)
        m_player->setSource(m_location);
    // The signals tell later changes only, so the present values are read once here. A duration
    // the player already knows replaces the initial one.
    m_positionMs = m_player->position();
    m_playing = m_player->state() == IAudioPlayer::State::playing;
    if (const std::optional<qint64> known = m_player->duration())
        m_totalMs = known;
    connect(m_player, &IAudioPlayer::positionChanged, this, [this](qint64 ms) {
        m_positionMs = ms;
        update();
    });
    connect(m_player, &IAudioPlayer::durationChanged, this, [this](qint64 ms) {
        m_totalMs = ms;
        update();
    });
    connect(m_player, &IAudioPlayer::stateChanged, this, [this](IAudioPlayer::State state) {
        // Idle, paused and completed all show the play triangle, and a tap then calls resume.
        m_playing = state == IAudioPlayer::State::playing;
        update();
    });
}

QString SourcePlayerBar::formatTime(std::optional<qint64> ms)
{
    if (!ms)
        return QStringLiteral("--:--");
    // Part seconds are cut off and negative times become 0. 3725000 ms is 3725 seconds, which
    // gives "1:02:05"; 59999 ms gives "0:59".
    const qint64 total = std::max<qint64>(0, *ms / 1000);
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const qint64 seconds = total % 60;
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

QString SourcePlayerBar::timeText() const
{
    return formatTime(m_positionMs) + QStringLiteral(" / ") + formatTime(m_totalMs);
}

QSize SourcePlayerBar::sizeHint() const
{
    return { 400, qRound(WScreenUtil::instance().h(52)) };
}

QRectF SourcePlayerBar::playArea() const
{
    // A square with 6 pixels above and below: at a height of 52 its side is 40.
    const double side = height() - 12;
    return { 10, 6, side, side };
}

void SourcePlayerBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background.toQColor());
    painter.drawRoundedRect(QRectF(rect()), 12, 12);

    const QRectF play = playArea();
    painter.setBrush(myColorTheme().primary.toQColor());
    painter.drawEllipse(play);
    painter.setBrush(myColorTheme().background.toQColor());
    const QPointF c = play.center();
    const double s = play.width() * 0.22;
    if (m_playing) {
        // Two bars, each 0.7 s wide, from -s to -0.3 s and from 0.3 s to s around the centre.
        painter.drawRect(QRectF(c.x() - s, c.y() - s, s * 0.7, 2 * s));
        painter.drawRect(QRectF(c.x() + s * 0.3, c.y() - s, s * 0.7, 2 * s));
    } else {
        QPainterPath triangle;
        triangle.moveTo(c.x() - s * 0.7, c.y() - s);
        triangle.lineTo(c.x() + s, c.y());
        triangle.lineTo(c.x() - s * 0.7, c.y() + s);
        triangle.closeSubpath();
        painter.drawPath(triangle);
    }

    const double left = play.right() + 12;
    // At 400 by 52 the track starts at 62 and is 208 wide, ending at 270, 6 pixels before the time
    // text. In a narrow bar the width stops at 0 instead of going negative.
    const QRectF track(left, height() / 2.0 - 2, std::max(0.0, width() - left - 130), 4);
    painter.setBrush(myColorTheme().text.withOpacity(0.12).toQColor());
    painter.drawRoundedRect(track, 2, 2);
    // A missing or zero total would leave nothing to divide by. The clamp holds the fill inside
    // the track when the position passes the total, which may be just the initial estimate.
    if (m_totalMs && *m_totalMs > 0) {
        const double done = std::clamp(double(m_positionMs) / double(*m_totalMs), 0.0, 1.0);
        painter.setBrush(myColorTheme().primary.toQColor());
        painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * done, track.height()), 2, 2);
    }
    painter.setFont(myTextTheme().defaultRegularFootnote().toFont());
    // Text is drawn with the pen, which was switched off for the shapes above.
    painter.setPen(myColorTheme().text.withOpacity(0.6).toQColor());
    painter.drawText(QRectF(width() - 124, 0, 116, height()), Qt::AlignRight | Qt::AlignVCenter, timeText());
}
