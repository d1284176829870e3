/*
 * Puts a Player bar around a source's audio and takes no space when there is none. PlayerWrapper
 * starts hidden, resolves the location in a spawned task and builds the bar once setLocation gets
 * an answer. CardPlayerWrapper decides in its constructor from the local file alone. Both accept
 * mouse presses and releases, so a click on the bar's surroundings does not travel on to the
 * parent widget.
 */
#include "sources/views/player_wrapper.h"

#include "kit/async/spawn.h"
#include "sources/files/source_files.h"
#include "platform/media/i_audio_player.h"
#include "ui_kit/media/player.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The payload's seconds, in milliseconds.
std::optional<qint64> playerWrapperDuration(const SourceModel& source)
{
    // A duration of 90 becomes 90000; a missing payload or duration gives none, not zero.
    if (!source.payload || !source.payload->duration)
        return std::nullopt;
    return *source.payload->duration * 1000;
}

} // namespace

PlayerWrapper::PlayerWrapper(
    SourceModel source, IAudioPlayer* player, std::optional<WColor> background, QMarginsF padding, QWidget* parent)
    : QWidget(parent)
    , m_source(std::move(source))
    , m_player(player)
    , m_background(background)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(padding.toMargins());
    // m_player is used in either case; m_ownPlayer is set only when the caller brought no player.
    if (!m_player) {
        m_ownPlayer = IAudioPlayer::create();
        m_player = m_ownPlayer.get();
    }
    hide(); // no space until there is something to play
    spawn(
        [self = QPointer<PlayerWrapper>(this), source = m_source]() -> QCoro::Task<void> {
            QCoro::Task<std::optional<QString>> resolving = SourceTraits::getPlayableAudioPath(source);
            std::optional<QString> location = co_await std::move(resolving);
            if (self) // a view gone meanwhile drops the answer
                self->setLocation(std::move(location));
        },
        QStringLiteral("PlayerWrapper"));
}

PlayerWrapper::~PlayerWrapper()
{
    // A borrowed player is left to its owner.
    if (m_ownPlayer)
        m_ownPlayer->release();
}

void PlayerWrapper::setLocation(std::optional<QString> location)
{
    // Turns "not resolved" into an answer: from here location() holds a value, empty when nothing
    // is playable, and the widget then stays hidden.
    m_location = location.value_or(QString());
    if (m_location->isEmpty())
        return;
    m_bar = new Player(m_background, *m_location, playerWrapperDuration(m_source), m_player, this);
    m_layout->addWidget(m_bar);
    show();
}

void PlayerWrapper::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void PlayerWrapper::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

CardPlayerWrapper::CardPlayerWrapper(IAudioPlayer* player, SourceModel source, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString path = SourceTraits::getLocalAudioPath(source);
    // isFile also refuses a directory or a path whose file has since been removed.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        hide();
        return;
    }
    m_bar = new Player(std::nullopt, path, playerWrapperDuration(source), player, this);
    layout->addWidget(m_bar);
}

void CardPlayerWrapper::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void CardPlayerWrapper::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}
