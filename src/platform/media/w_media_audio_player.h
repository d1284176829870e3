#pragma once

#include "platform/media/i_audio_player.h"

#include <memory>

class WMediaBackend;

// The player on Qt Multimedia: a QMediaPlayer with its own audio output, in the media module
// (see WMediaBackend). Without the module it plays nothing and stays idle.
class WMediaAudioPlayer : public IAudioPlayer {
    Q_OBJECT
public:
    explicit WMediaAudioPlayer(QObject* parent = nullptr);
    ~WMediaAudioPlayer() override;

    void setSource(const QString& location) override;
    QString source() const override { return m_source; }
    qint64 position() const override;
    std::optional<qint64> duration() const override;
    State state() const override { return m_state; }
    void seek(qint64 positionMs) override;
    void resume() override;
    void pause() override;
    void stop() override;
    void release() override;
    bool hasOutput() const override { return hasAudioOutput(); }

    // Whether this machine has an audio output to play through.
    static bool hasAudioOutput();

private:
    void setState(State state);

    std::unique_ptr<WMediaBackend> m_player;
    QString m_source;
    State m_state = State::idle;
};
