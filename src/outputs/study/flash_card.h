#pragma once

#include "data/models/note_content.h"
#include "kit/theme/w_color.h"

#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class WContainer;
class WUiAnimation;

// A flash card that turns over about its vertical axis when tapped anywhere on its face (its
// texts included; a drag that selects text is no tap). While it turns it paints pictures of the
// two faces; at rest the live faces show, their texts selectable.
class FlashCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFlipMs = 400;
    static constexpr double kWidth = 550;
    static constexpr double kMinFaceHeight = 351;

    struct Params {
        FlashModel card;
        bool isFront = true;
        bool pinned = false;
        std::function<void()> onTogglePin {};
        // Told at the start of every turn.
        std::function<void()> onFlip {};
    };

    struct PinLook {
        QString symbol;
        WColor color;
        bool operator==(const PinLook&) const = default;
    };
    static PinLook resolvePinLook(bool pinned);

    explicit FlashCard(Params params, QWidget* parent = nullptr);

    bool isFront() const { return m_isFront; }
    bool isFlipping() const;
    // The turn's angle in degrees while it turns (0 to ±180), 0 at rest.
    double angle() const;
    void setPinned(bool pinned);
    bool isPinned() const { return m_params.pinned; }

    // What a tap does: start the turn and show the other face.
    void handleFlip();

    WContainer* front() const { return m_front; }
    WContainer* back() const { return m_back; }
    QLabel* questionView() const { return m_question; }
    QLabel* answerView() const { return m_answer; }
    QWidget* pinButton() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WContainer* buildFace(bool isFront);
    void place();
    void finishFlip();

    Params m_params;
    bool m_isFront = true;
    int m_direction = -1;
    WContainer* m_front = nullptr;
    WContainer* m_back = nullptr;
    QLabel* m_question = nullptr;
    QLabel* m_answer = nullptr;
    QPointer<QWidget> m_frontPin;
    QPointer<QWidget> m_backPin;
    WUiAnimation* m_flip = nullptr;
    QPixmap m_fromPicture;
    QPixmap m_toPicture;
    QPointF m_press;
    bool m_pressed = false;
};
