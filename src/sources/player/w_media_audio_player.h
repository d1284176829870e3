#pragma once

#include "sources/player/i_audio_player.h"

class QAudioOutput;
class QMediaPlayer;

// The player on Qt Multimedia: a QMediaPlayer with its own audio output.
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
    void release() override;

    // Whether this machine has an audio output to play through.
    static bool hasAudioOutput();

private:
    void setState(State state);

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output = nullptr;
    QString m_source;
    State m_state = State::idle;
};
