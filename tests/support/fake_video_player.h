/*
 * Simulates video playback by hand: commands are logged as text and change simple state at once,
 * while loading, failure, progress and frames happen when a test reports them. State is set before
 * the matching signal, so a slot that reads the player back sees the new values. The companion
 * class routes player creation to these fakes for as long as it lives.
 */
#pragma once

#include "platform/media/i_video_player.h"

#include <QStringList>

namespace testsupport {

// A video player that records what it is told and reports what a test makes it report.
class FakeVideoPlayer : public IVideoPlayer {
public:
    void open(const QUrl& url) override
    {
        // Opening loads nothing: the player stays uninitialized until reportInitialized() is
        // called.
        m_url = url;
        calls << QStringLiteral("open ") + url.toString();
    }
    QUrl url() const override { return m_url; }
    bool isInitialized() const override { return m_initialized; }
    bool isPlaying() const override { return m_playing; }
    qint64 position() const override { return m_position; }
    std::optional<qint64> duration() const override { return m_duration; }
    void setLooping(bool looping) override
    {
        this->looping = looping;
        // The flag is logged as a number, "looping 1" or "looping 0".
        calls << QStringLiteral("looping %1").arg(looping);
    }
    void setVolume(double volume) override { calls << QStringLiteral("volume %1").arg(volume); }
    void play() override
    {
        calls << QStringLiteral("play");
        m_playing = true;
        emit changed();
    }
    void pause() override
    {
        calls << QStringLiteral("pause");
        m_playing = false;
        emit changed();
    }
    void seek(qint64 positionMs) override
    {
        calls << QStringLiteral("seek %1").arg(positionMs);
        // Taken as given, with no clamping to the duration.
        m_position = positionMs;
        emit changed();
    }
    QImage currentFrame() override { return frame; }

    void reportInitialized(qint64 durationMs)
    {
        m_initialized = true;
        m_duration = durationMs;
        emit initialized();
    }
    void reportFailed(const QString& message) { emit failed(message); }
    // Moves the position as playback would, so unlike seek() it adds nothing to the log.
    void reportPosition(qint64 ms)
    {
        m_position = ms;
        emit changed();
    }
    void reportFrame(QImage image)
    {
        frame = std::move(image);
        emit frameChanged();
    }

    QStringList calls;
    bool looping = false;
    QImage frame;

private:
    QUrl m_url;
    bool m_initialized = false;
    bool m_playing = false;
    qint64 m_position = 0;
    std::optional<qint64> m_duration;
};

// Installs a factory of fakes for its life; the players made are kept (not owned) in order.
class FakeVideoPlayers {
public:
    FakeVideoPlayers()
    {
        // The factory captures this object's address. That is why the destructor clears it and
        // copying is deleted.
        IVideoPlayer::setFactoryForTests([this] {
            auto player = std::make_unique<FakeVideoPlayer>();
            made.append(player.get());
            return player;
        });
    }
    ~FakeVideoPlayers() { IVideoPlayer::setFactoryForTests({}); }
    FakeVideoPlayers(const FakeVideoPlayers&) = delete;
    FakeVideoPlayers& operator=(const FakeVideoPlayers&) = delete;

    // The pointer is valid only while the owner of that player keeps it; destroyed players are not
    // taken out of the list.
    FakeVideoPlayer* last() const { return made.isEmpty() ? nullptr : made.last(); }
    QList<FakeVideoPlayer*> made;
};

} // namespace testsupport
