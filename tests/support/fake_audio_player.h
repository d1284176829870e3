#pragma once

#include "platform/media/i_audio_player.h"

#include <QStringList>

namespace sourcestest {

// A player that records what it is told and reports what a test makes it report.
class FakeAudioPlayer : public IAudioPlayer {
public:
    void setSource(const QString& location) override
    {
        m_source = location;
        calls << QStringLiteral("source ") + location;
        if (rejectSource)
            reportFailed(QStringLiteral("setSourceUrl: unsupported source"));
        else if (loadOnSource)
            reportLoaded();
    }
    QString source() const override { return m_source; }
    qint64 position() const override { return m_position; }
    std::optional<qint64> duration() const override { return m_duration; }
    State state() const override { return m_state; }
    void seek(qint64 positionMs) override
    {
        calls << QStringLiteral("seek %1").arg(positionMs);
        reportPosition(positionMs);
    }
    void resume() override
    {
        calls << QStringLiteral("resume");
        reportState(State::playing);
    }
    void pause() override
    {
        calls << QStringLiteral("pause");
        reportState(State::paused);
    }
    void stop() override
    {
        calls << QStringLiteral("stop");
        m_position = 0;
        reportState(State::idle);
    }
    void release() override { calls << QStringLiteral("release"); }
    bool hasOutput() const override { return output; }

    void reportPosition(qint64 ms)
    {
        m_position = ms;
        emit positionChanged(ms);
    }
    void reportDuration(qint64 ms)
    {
        m_duration = ms;
        emit durationChanged(ms);
    }
    void reportState(State state)
    {
        m_state = state;
        emit stateChanged(state);
    }

    void reportLoaded() { emit loaded(); }
    void reportFailed(const QString& details) { emit failed(details); }
    // Plays to the end: the position goes back to the start.
    void reportCompleted()
    {
        m_position = 0;
        reportState(State::completed);
    }

    QStringList calls;
    // A source answers at once when given, or is refused.
    bool loadOnSource = false;
    bool rejectSource = false;
    // Whether the machine has a sound output to play through.
    bool output = true;

private:
    QString m_source;
    qint64 m_position = 0;
    std::optional<qint64> m_duration;
    State m_state = State::idle;
};

// Installs fakes as the players views create, keeping the latest.
class FakeAudioPlayers {
public:
    FakeAudioPlayers()
    {
        IAudioPlayer::setFactoryForTests([this] {
            auto player = std::make_unique<FakeAudioPlayer>();
            latest = player.get();
            ++created;
            return player;
        });
    }
    ~FakeAudioPlayers() { IAudioPlayer::setFactoryForTests({}); }

    FakeAudioPlayer* latest = nullptr;
    int created = 0;
};

} // namespace sourcestest
