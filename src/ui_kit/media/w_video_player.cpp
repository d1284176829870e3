/*
 * Shows one video in a fixed box, drawing both the frames and the controls by hand. The
 * constructor shows a loading view, connects the platform player and opens the URL;
 * `onInitialized` or `onFailed` then settles the load state, and `rebuild` swaps the child view to
 * match. Until `m_ready` is set, painting, mouse taps and `play` do nothing. Playback starts are
 * announced on the global emitter with this view's identifier, and `m_wasPlaying`, shared by
 * `play`, `pause` and `onChanged`, keeps one start from being announced twice.
 */
#include "ui_kit/media/w_video_player.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading.h"
#include "kit/w_event_emitter.h"
#include "kit/w_string_utils.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/media/base_player.h"
#include "ui_kit/widgets/w_text.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <any>
#include <algorithm>
#include <cmath>

namespace {

// The play triangle or the pause bars, white, centred in `box`.
void videoPlayerPaintSymbol(QPainter& painter, const QRectF& box, bool play, const QColor& color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // All proportions hang on the shorter side, so the symbol keeps its shape in a box that isn't
    // square.
    const double side = std::min(box.width(), box.height());
    const QPointF c = box.center();
    if (play) {
        QPainterPath triangle;
        triangle.moveTo(c.x() - side * 0.3, c.y() - side * 0.38);
        triangle.lineTo(c.x() + side * 0.38, c.y());
        triangle.lineTo(c.x() - side * 0.3, c.y() + side * 0.38);
        triangle.closeSubpath();
        painter.drawPath(triangle);
    } else {
        // The bars mirror each other about the centre: with a side of 100 they span -28 to -6 and
        // 6 to 28, leaving a gap of 12.
        const double barW = side * 0.22;
        const double barH = side * 0.7;
        painter.drawRect(QRectF(c.x() - side * 0.28, c.y() - barH / 2, barW, barH));
        painter.drawRect(QRectF(c.x() + side * 0.06, c.y() - barH / 2, barW, barH));
    }
}

} // namespace

WVideoPlayer::WVideoPlayer(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_identifier(WStringUtils::randomString())
{
    setObjectName(QStringLiteral("WVideoPlayer"));
    setAttribute(Qt::WA_TranslucentBackground);
    // `params` was moved from in the initialiser list, so the body must read `m_params`.
    setFixedSize(int(std::lround(m_params.width)), int(std::lround(m_params.height)));
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // Only one player of the app plays at a time, audio or video.
    WEventEmitter::global().on(
        BasePlayer::kEventPrefix + m_identifier, [self = QPointer<WVideoPlayer>(this)](const std::any& value) {
            // The pointer form of `any_cast` gives null for a payload of another type instead of
            // throwing. The identifier test matters because this view's own announcement reaches
            // this handler too, and would otherwise pause the video just started.
            const QString* id = std::any_cast<QString>(&value);
            if (self && id && *id != self->m_identifier && self->isPlaying())
                self->pause();
        });

    // The loading state is set and shown before the player exists; `rebuild` must therefore cope
    // with a null `m_player`.
    m_loadState = WStat::loading;
    rebuild();
    m_player = IVideoPlayer::create();
    connect(m_player.get(), &IVideoPlayer::initialized, this, &WVideoPlayer::onInitialized);
    connect(m_player.get(), &IVideoPlayer::failed, this, &WVideoPlayer::onFailed);
    connect(m_player.get(), &IVideoPlayer::changed, this, &WVideoPlayer::onChanged);
    connect(m_player.get(), &IVideoPlayer::frameChanged, this, [this] { update(); });
    // Opened last, after the signals are connected, so a result reported during the call is still
    // received.
    m_player->open(resolveUrl(m_params.url));
}

WVideoPlayer::~WVideoPlayer()
{
    // Must be the same key the constructor registered, prefix plus identifier.
    WEventEmitter::global().off(BasePlayer::kEventPrefix + m_identifier);
    m_iconTimer.cancel();
    if (m_player) {
        // Disconnected before the pause below, so that signals it causes can't run `onChanged` on
        // a view being destroyed.
        disconnect(m_player.get(), nullptr, this, nullptr);
        if (m_player->isPlaying())
            m_player->pause();
    }
}

QUrl WVideoPlayer::resolveUrl(const QString& url)
{
    // The asset folder stays in the path: "videos/a.mp4" becomes "qrc:/assets/videos/a.mp4".
    if (url.startsWith(QLatin1String("videos/")))
        return QUrl(QStringLiteral("qrc:/assets/") + url);
    if (url.startsWith(QLatin1String("http")))
        return QUrl(url);
    // A relative path is resolved against the process's working directory.
    return QUrl::fromLocalFile(QFileInfo(url).absoluteFilePath());
}

void WVideoPlayer::onInitialized()
{
    if (m_params.volume)
        m_player->setVolume(*m_params.volume);
    m_player->setLooping(m_params.looping);
    m_loadState = WStat::success;
    // Set before `play` below, which returns at once while the view isn't ready.
    m_ready = true;
    rebuild();
    if (m_params.autoPlay)
        play();
}

void WVideoPlayer::onFailed(const QString& message)
{
    // A failure after loading (a stream cut off) leaves the last frame; only a load fails the view.
    if (m_ready)
        return;
    m_errorMessage = message;
    m_loadState = WStat::error;
    rebuild();
}

void WVideoPlayer::onChanged()
{
    const bool playing = m_player->isPlaying();
    // Announces the change from not playing to playing, not each progress report. If `play` has
    // already announced this start, the flag is set and nothing is sent.
    if (playing && !m_wasPlaying)
        WEventEmitter::global().emitPrefix(BasePlayer::kEventPrefix, std::any(m_identifier));
    m_wasPlaying = playing;
    const qint64 position = m_player->position();
    const std::optional<qint64> duration = m_player->duration();
    // Without a known duration there is neither progress to report nor an end to detect.
    if (duration) {
        if (m_params.onProgress)
            m_params.onProgress(position, *duration);
        // Not looping: at the last whole second, back to the start and paused.
        if (!m_params.looping && playing && position / 1000 == *duration / 1000) {
            // Compared in whole seconds, since a report may never land exactly on the end: a video
            // of 12,300 ms goes back to the start once a report gives 12,000 ms or more.
            m_player->seek(0);
            m_player->pause();
        }
    }
    update();
}

void WVideoPlayer::rebuild()
{
    if (m_stateView) {
        // `deleteLater` removes the old view only when control is back in the event loop, so it is
        // hidden now to keep it from showing beside its replacement.
        m_stateView->hide();
        m_stateView->deleteLater();
        m_stateView = nullptr;
    }
    const WScreenUtil& screen = WScreenUtil::instance();
    if (m_loadState == WStat::error) {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("videoError"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(int(std::lround(screen.h(4))));
        column->addStretch(1);
        auto* icon = new WIcon(QStringLiteral("exclamationmark.triangle.fill"), screen.r(24), WColor(0xFFFFEB3B));
        column->addWidget(icon, 0, Qt::AlignHCenter);
        WTextStyle style = myTextTheme().mainbodyMedium.copyWith({ .fontWeight = 600, .color = WColors::white });
        auto* text = new WText(
            QStringLiteral("Error: ") + m_errorMessage, { .style = style, .textAlign = WTextAlign::center });
        text->setObjectName(QStringLiteral("videoErrorText"));
        column->addWidget(text);
        column->addStretch(1);
        m_stateView = box;
    } else if (m_loadState == WStat::loading || !m_ready) {
        // In the ready state neither branch runs, `m_stateView` stays null and the painted video
        // is left uncovered.
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("videoLoading"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new WLoading(m_params.loadingIndicatorSize / 2, QColor(Qt::white)), 0, Qt::AlignCenter);
        m_stateView = box;
    }
    if (m_stateView)
        layout()->addWidget(m_stateView);
    update();
    emit stateChanged();
}

// Fits the picture into the box without distortion, centred. A positive ratio from the parameters
// wins over the frame's own; with neither, the whole box is used.
QRectF WVideoPlayer::videoRect() const
{
    const QRectF box = rect();
    double ratio = m_params.aspectRatio.value_or(0);
    if (ratio <= 0 && m_player) {
        const QImage frame = const_cast<IVideoPlayer*>(m_player.get())->currentFrame();
        ratio = frame.isNull() ? 0 : double(frame.width()) / frame.height();
    }
    if (ratio <= 0 || box.isEmpty())
        return box;
    // Full width is tried first, then full height if that is too tall. At a ratio of 2, a box of
    // 300 x 200 gives 300 x 150, while 300 x 100 gives 200 x 100.
    QSizeF size(box.width(), box.width() / ratio);
    if (size.height() > box.height())
        size = QSizeF(box.height() * ratio, box.height());
    return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// Used for both painting and hit testing, so a change here moves the drawn controls and their tap
// area together.
QRectF WVideoPlayer::controlsRect() const
{
    const QRectF video = videoRect();
    const double height = WScreenUtil::instance().r(32);
    return QRectF(video.left(), video.bottom() - height, video.width(), height);
}

void WVideoPlayer::paintEvent(QPaintEvent*)
{
    if (!m_ready)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF video = videoRect();
    const double radius = m_params.cornerRadius.value_or(WScreenUtil::instance().r(12));
    QPainterPath clip;
    clip.addRoundedRect(video, radius, radius);
    // The clip stays in force for the rest of the paint, so the control strip also follows the
    // rounded corners.
    painter.setClipPath(clip);
    // The newest frame only: frames that came and went between repaints are never converted.
    const QImage frame = m_player->currentFrame();
    if (!frame.isNull()) {
        painter.drawImage(video, frame);
        // Counts paints that had a frame; repainting the same frame counts again.
        ++m_framesPainted;
    }

    // The controls: play/pause and the position along the bottom.
    const QRectF bar = controlsRect();
    QLinearGradient shade(bar.topLeft(), bar.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 110));
    painter.fillRect(bar, shade);
    const double pad = WScreenUtil::instance().r(8);
    const QRectF button(bar.left() + pad, bar.top() + bar.height() * 0.3, bar.height() * 0.5, bar.height() * 0.5);
    // The small button shows what a tap will do, hence the negation: a triangle while paused, bars
    // while playing.
    videoPlayerPaintSymbol(painter, button, !isPlaying(), QColor(255, 255, 255, 230));
    const QRectF track(button.right() + pad, button.center().y() - 1.5, bar.right() - pad - button.right() - pad, 3);
    painter.fillRect(track, QColor(255, 255, 255, 80));
    const std::optional<qint64> duration = m_player->duration();
    // A zero duration would divide by zero, so the track then stays unfilled.
    if (duration && *duration > 0) {
        const double part = std::clamp(double(m_player->position()) / double(*duration), 0.0, 1.0);
        painter.fillRect(QRectF(track.left(), track.top(), track.width() * part, track.height()), QColor(Qt::white));
    }

    if (m_iconShown) {
        const double side = WScreenUtil::instance().r(40);
        const QRectF icon(video.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        // The flash shows the state just entered, the opposite sense to the small button: a
        // triangle once playing.
        videoPlayerPaintSymbol(painter, icon, isPlaying(), QColor(Qt::white));
    }
}

void WVideoPlayer::mousePressEvent(QMouseEvent* event)
{
    m_pressAt = event->position();
    event->accept();
}

void WVideoPlayer::mouseReleaseEvent(QMouseEvent* event)
{
    const std::optional<QPointF> pressed = m_pressAt;
    // Cleared before any early return, so one press can't serve two releases.
    m_pressAt.reset();
    if (!pressed || !m_ready || event->button() != Qt::LeftButton)
        return;
    const QPointF at = event->position();
    // A release that has moved too far counts as a drag. The distance is horizontal plus vertical:
    // 7 across and 6 down makes 13 and is ignored.
    if ((at - *pressed).manhattanLength() > 12)
        return;
    const QRectF bar = controlsRect();
    // With `onTap` set, the strip loses its own controls and taps there go to `toggle` like those
    // anywhere else.
    if (bar.contains(at) && !m_params.onTap) {
        // The controls: the button plays or pauses, the track seeks.
        if (at.x() < bar.left() + bar.height()) {
            if (isPlaying())
                pause();
            else
                play();
        } else if (const std::optional<qint64> duration = m_player->duration()) {
            const double left = bar.left() + bar.height();
            // The seek area begins one bar height in from the left, after the button's square. On
            // a bar 320 wide and 32 high, a tap at 176 gives (176 - 32) / 288 = 0.5, half the
            // duration. The minimum of 1 keeps the divisor positive in a very narrow box.
            const double part = std::clamp((at.x() - left) / std::max(1.0, bar.right() - left), 0.0, 1.0);
            m_player->seek(qint64(part * double(*duration)));
        }
        // Taps on the strip end here even when the duration is unknown, so they neither toggle
        // playback nor flash the icon.
        return;
    }
    toggle();
}

void WVideoPlayer::toggle()
{
    // Tested before readiness, so a direct call reaches the callback even while loading; a mouse
    // tap doesn't, as the release handler checks `m_ready` first.
    if (m_params.onTap) {
        m_params.onTap();
        return;
    }
    if (!m_ready)
        return;
    if (isPlaying())
        pause();
    else
        play();
    showIcon();
}

void WVideoPlayer::showIcon()
{
    // A second tap restarts the wait: taps at 0 and 400 ms hide the icon at 1000 ms, not at 600.
    m_iconTimer.cancel();
    m_iconShown = true;
    // Goes up on showing and again on hiding, so one undisturbed flash adds 2.
    ++m_iconCounter;
    update();
    m_iconTimer = WUiClock::instance().singleShot(kIconMs, this, [this] {
        m_iconShown = false;
        ++m_iconCounter;
        update();
    });
}

void WVideoPlayer::play()
{
    if (!m_player || !m_ready)
        return;
    m_player->play();
    // Said at once, not only when the player reports playing: audio stops before the video starts.
    if (!m_wasPlaying) {
        // Set before announcing, so a later `onChanged` that finds the player playing sees no new
        // start.
        m_wasPlaying = true;
        WEventEmitter::global().emitPrefix(BasePlayer::kEventPrefix, std::any(m_identifier));
    }
    update();
}

void WVideoPlayer::pause()
{
    if (!m_player)
        return;
    m_player->pause();
    // Cleared here without waiting for the player's report, so the next `play` announces itself
    // again.
    m_wasPlaying = false;
    update();
}
