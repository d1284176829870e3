/*
 * Builds an audio bar from a tap button, a time label, a loading indicator and a seek bar, and
 * keeps them in step with the state held by `BasePlayer`. Taps and slider moves become play, pause
 * or seek calls; the handlers touch no widget themselves. The visible parts change in `refresh`,
 * which rereads the base state whenever `changed` is emitted. Times are handled in whole seconds,
 * on a slider scale of 0 to 1000.
 */
#include "ui_kit/media/player.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_day_utils.h"
#include "kit/w_logger.h"
#include "platform/media/i_audio_player.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Layout margins and fixed widths take integers, so scaled sizes are rounded to the nearest pixel,
// halves away from zero: 5.5 gives 6.
int playerRound(double value)
{
    return int(std::lround(value));
}

} // namespace

Player::Player(
    std::optional<WColor> color, QString url, std::optional<qint64> initialDurationMs, IAudioPlayer* player, QWidget* parent)
    : BasePlayer(
        { .source = std::move(url),
            .preload = true,
            .player = player,
            .initialDurationMs = initialDurationMs,
            .onError = &Player::handleError },
        parent)
    , m_color(color.value_or(myColorTheme().neutral7))
{
    const WScreenUtil& screen = WScreenUtil::instance();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, playerRound(screen.h(12)), playerRound(screen.w(6)), playerRound(screen.h(12)));
    row->setSpacing(0);

    // Created without a parent; adding it to `row`, which is installed on this widget, hands
    // ownership to the bar.
    m_button = new QWidget;
    m_button->setObjectName(QStringLiteral("playButton"));
    m_button->setFixedWidth(playerRound(screen.w(44)));
    m_button->setMinimumHeight(playerRound(screen.h(16)));
    m_button->setCursor(Qt::PointingHandCursor);
    auto* buttonLayout = new QHBoxLayout(m_button);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_playIcon = new WIcon(QStringLiteral("play.fill"), screen.w(20), myColorTheme().text);
    m_pauseIcon = new WIcon(QStringLiteral("pause.fill"), screen.w(20), myColorTheme().text);
    // Both icons sit in the same layout, and `refresh` hides one of them, so the button needs no
    // rebuilding when the state changes.
    buttonLayout->addWidget(m_playIcon, 0, Qt::AlignCenter);
    buttonLayout->addWidget(m_pauseIcon, 0, Qt::AlignCenter);
    WTapTracker::attachButton(m_button, [this] { handleTapButton(); }, QStringLiteral("Player.button"));
    row->addWidget(m_button);

    m_times = new WText(QString(), { .style = myTextTheme().defaultRegularFootnote(), .maxLines = 1, .softWrap = false });
    m_times->setObjectName(QStringLiteral("times"));
    row->addWidget(m_times);
    m_loading = new WLoading(screen.w(6));
    row->addWidget(m_loading);
    row->addSpacing(playerRound(screen.w(8)));

    m_slider = new TSlider(0, [this](double value) { seekTo(value); }, myColorTheme().primary.withOpacity(0.9));
    m_slider->setObjectName(QStringLiteral("seekBar"));
    row->addWidget(m_slider, 1);

    // The base constructor has already run, so anything it changed went unheard here. The direct
    // `refresh` catches up, and must come after all the child widgets exist because it
    // dereferences them.
    connect(this, &BasePlayer::changed, this, &Player::refresh);
    refresh();
}

void Player::handleError(const WException& error, bool silent)
{
    WLogger(QStringLiteral("Player")).warning(QStringLiteral("failed to play audio: ") + error.toString());
    if (!silent)
        WLoadingUtils::showToast(errorToast(error));
}

QString Player::errorToast(const WException& error)
{
    if (error.type == QLatin1String(BasePlayer::kNoOutput))
        return error.message;
    // The details are optional, so their presence is tested before the search.
    const bool rejectedSource = error.details && error.details->contains(QLatin1String("setSourceUrl"));
    return QStringLiteral("Error: ")
        + (rejectedSource ? QStringLiteral("Invalid file or network error.")
                          : QStringLiteral("Something error when play audio ):"));
}

// Both times are cut to whole seconds before dividing: 15,900 ms of 60,000 ms gives 15 / 60 x 1000
// = 250. The early return avoids dividing by zero, and the clamp holds a position past the end at
// 1000.
double Player::sliderValue(qint64 positionMs, qint64 durationMs)
{
    const qint64 durationSec = durationMs / 1000;
    if (durationSec < 1)
        return 0;
    return std::clamp(double(positionMs / 1000) / double(durationSec) * kSliderMax, 0.0, kSliderMax);
}

// A thousandth of the length times whole seconds is already milliseconds, so no further factor is
// needed: 250 x 60 = 15,000 ms. It inverts `sliderValue`; a change of `kSliderMax` would have to
// be matched here.
qint64 Player::seekTargetMs(double value, qint64 durationMs)
{
    return qint64(std::llround(value * double(durationMs / 1000)));
}

QString Player::timeText() const
{
    // An unknown position or duration arrives as 0 from the base getters, so it is formatted as
    // zero seconds.
    const QString position = WDayUtils::formatAudioFromSeconds(positionMs() / 1000) + QStringLiteral(" / ");
    if (loadState() == WStat::loading)
        return position;
    return position + WDayUtils::formatAudioFromSeconds(durationMs() / 1000);
}

bool Player::showsPauseIcon() const
{
    return isPlaying();
}

bool Player::showsLoading() const
{
    return loadState() == WStat::loading;
}

void Player::handleTapButton()
{
    // A tap during loading is dropped, not kept for later.
    if (loadState() == WStat::loading)
        return;
    // Paused, stopped and completed all lead to `play`.
    if (isPlaying())
        pause();
    else
        play();
}

void Player::seekTo(double value)
{
    const qint64 target = seekTargetMs(value, durationMs());
    // The base holds the platform player in a `QPointer`, which turns null if a caller's player is
    // destroyed before the bar.
    if (IAudioPlayer* audio = player())
        audio->seek(target);
}

// Recomputes all the parts from the base state and keeps nothing of its own, so repeated calls are
// harmless.
void Player::refresh()
{
    m_playIcon->setVisible(!showsPauseIcon());
    m_pauseIcon->setVisible(showsPauseIcon());
    m_times->setText(timeText());
    m_loading->setVisible(showsLoading());
    m_slider->setValue(sliderValue(positionMs(), durationMs()));
}

void Player::paintEvent(QPaintEvent*)
{
    // Qt paints child widgets after their parent, so this fill lies behind the button, times and
    // slider.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const double radius = WScreenUtil::instance().r(6);
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, m_color.toQColor());
}
