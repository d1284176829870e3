#pragma once

#include "data/models/source_model.h"
#include "kit/theme/w_color.h"

#include <QMarginsF>
#include <QWidget>

#include <memory>
#include <optional>

class IAudioPlayer;
class QVBoxLayout;
class Player;

// The player bar of a source, for the full view, the details page and the brief card: it plays
// what SourceTraits::getPlayableAudioPath yields (a local copy, a converted backup or
// the signed URL) and takes no space while there is nothing to play.
class PlayerWrapper : public QWidget {
    Q_OBJECT
public:
    // Without `player` the bar plays through one of its own.
    PlayerWrapper(SourceModel source, IAudioPlayer* player = nullptr, std::optional<WColor> background = std::nullopt,
        QMarginsF padding = {}, QWidget* parent = nullptr);
    ~PlayerWrapper() override;

    // None until resolved; empty when nothing is playable.
    const std::optional<QString>& location() const { return m_location; }
    Player* bar() const { return m_bar; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setLocation(std::optional<QString> location);

    SourceModel m_source;
    std::unique_ptr<IAudioPlayer> m_ownPlayer;
    IAudioPlayer* m_player = nullptr;
    std::optional<WColor> m_background;
    QVBoxLayout* m_layout = nullptr;
    Player* m_bar = nullptr;
    std::optional<QString> m_location;
};

// The source card's player bar: only a local audio file that exists, decided before the first
// frame; the card never streams from the server.
class CardPlayerWrapper : public QWidget {
    Q_OBJECT
public:
    CardPlayerWrapper(IAudioPlayer* player, SourceModel source, QWidget* parent = nullptr);
    Player* bar() const { return m_bar; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Player* m_bar = nullptr;
};
