/*
 * Declares a video player that owns its back end and remembers the last URL given to open(), even
 * when that open fails.
 */
#pragma once

#include "platform/media/i_video_player.h"

#include <memory>

class WVideoBackend;

// The video player on Qt Multimedia (see WVideoBackend). Without the media module every source
// fails at once.
class WMediaVideoPlayer : public IVideoPlayer {
    Q_OBJECT
public:
    explicit WMediaVideoPlayer(QObject* parent = nullptr);
    // Defined in the .cpp file, where WVideoBackend is complete; unique_ptr cannot delete a type
    // that is only declared.
    ~WMediaVideoPlayer() override;

    void open(const QUrl& url) override;
    QUrl url() const override { return m_url; }
    bool isInitialized() const override { return m_initialized; }
    bool isPlaying() const override;
    qint64 position() const override;
    std::optional<qint64> duration() const override;
    void setLooping(bool looping) override;
    void setVolume(double volume) override;
    void play() override;
    void pause() override;
    void seek(qint64 positionMs) override;
    QImage currentFrame() override;

private:
    std::unique_ptr<WVideoBackend> m_player;
    QUrl m_url;
    // True from the back end's loaded report until the next open().
    bool m_initialized = false;
};
