#pragma once

#include "kit/theme/w_color.h"
#include "kit/theme/w_text_style.h"

#include <QWidget>

#include <functional>
#include <optional>

class BasePlayer;
class WSvgPicture;

// A voice to choose: the selection circle, then a play control and the voice's name over a
// player of its sample (loaded only when played). A tap on the control or the name plays or
// pauses the sample; a tap elsewhere selects the voice.
class TAudioOption : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString circle; // the selection circle's image
        WColor circleColor;
        WColor background;
        double radius = 0;
        bool operator==(const Look&) const = default;
    };

    TAudioOption(std::function<void()> onSelect, bool selected, QString voiceName, QString previewUrl,
        std::optional<WTextStyle> titleStyle = std::nullopt, QWidget* parent = nullptr);

    static Look resolveLook(bool selected);
    // The control shown: "loading", "pause" or "play".
    QString controlShown() const;

    bool isSelected() const { return m_selected; }
    // The sample keeps playing across a new selection.
    void setSelected(bool selected);
    const QString& voiceName() const { return m_voiceName; }
    BasePlayer* samplePlayer() const { return m_player; }
    // The title row: the control and the name.
    QWidget* titleRow() const;

    // The title row's tap.
    void toggleSample();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Title;
    bool m_selected;
    QString m_voiceName;
    Look m_look;
    BasePlayer* m_player = nullptr;
    WSvgPicture* m_checked = nullptr;
    WSvgPicture* m_unchecked = nullptr;
};
