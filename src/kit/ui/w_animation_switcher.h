#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class WUiAnimation;
class QGridLayout;

// Shows one child and, when a different child replaces it, brings the newcomer in while the
// leaver goes out, both over `duration`: a cross-fade, or with `scale` a zoom about the centre.
// A child is different when it is of another class or carries another key; an equal one
// replaces the old at once. The leaver is drawn from a picture taken as it goes.
class WAnimationSwitcher : public QWidget {
    Q_OBJECT
public:
    enum class Transition { fade, scale };
    static constexpr int kDefaultDurationMs = 400;

    explicit WAnimationSwitcher(QWidget* child = nullptr, int durationMs = kDefaultDurationMs,
        std::optional<QString> switcherKey = std::nullopt, Transition transition = Transition::fade,
        QWidget* parent = nullptr);
    static WAnimationSwitcher* fade(
        QWidget* child, int durationMs = kDefaultDurationMs, std::optional<QString> switcherKey = std::nullopt);
    static WAnimationSwitcher* scale(
        QWidget* child, int durationMs = kDefaultDurationMs, std::optional<QString> switcherKey = std::nullopt);

    // The rebuild: takes ownership of `child` (nullptr shows nothing).
    void setChild(QWidget* child, std::optional<QString> switcherKey = std::nullopt);
    QWidget* child() const { return m_child; }
    std::optional<QString> switcherKey() const { return m_key; }
    bool isSwitching() const;
    // 0 when a switch starts, 1 at rest.
    double progress() const;
    Transition transition() const { return m_transition; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyProgress(double value);

    QGridLayout* m_layout = nullptr;
    QPointer<QWidget> m_child;
    std::optional<QString> m_key;
    Transition m_transition;
    WUiAnimation* m_animation = nullptr;
    QPixmap m_leaving;
    QPixmap m_arriving; // scale only: the newcomer is drawn from a picture while it grows
};
