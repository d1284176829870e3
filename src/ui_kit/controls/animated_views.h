#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class WUiAnimation;

// A header over collapsible content. The header is built by `titleBuilder` (again whenever the
// expanded flag changes) with the flag and the toggle; `iconTurns()` runs 0 to 0.5 turns for a
// chevron. Collapsing reports false at once while the content shrinks away.
class MyExpansionTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;
    using TitleBuilder = std::function<QWidget*(MyExpansionTile* tile, bool expanded, std::function<void()> toggle)>;

    MyExpansionTile(TitleBuilder titleBuilder, QWidget* child, bool initiallyExpanded = false,
        std::function<void(bool)> onExpansionChanged = {}, QWidget* parent = nullptr);

    void toggle();
    bool isExpanded() const { return m_expanded; }
    // Ease-in turns of the chevron, 0 to 0.5.
    double iconTurns() const;
    // Ease-in share of the content's height shown, 0 to 1.
    double heightFactor() const;
    // Whether the content is part of the view (opening, open or closing).
    bool contentPresent() const;
    QWidget* content() const { return m_child; }

signals:
    void turnsChanged(double turns);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildHeader();
    void applyFactor();

    TitleBuilder m_titleBuilder;
    std::function<void(bool)> m_onExpansionChanged;
    QWidget* m_header = nullptr;
    QWidget* m_clip = nullptr;
    QWidget* m_child = nullptr;
    WUiAnimation* m_animation = nullptr;
    bool m_expanded = false;
};

// Slides its child up from one child-height below while fading it in; hiding runs it back and
// only then leaves an empty box.
class WBottomAppearAnimation : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 300;

    WBottomAppearAnimation(bool visible, QWidget* child, QWidget* parent = nullptr);
    void setAppearVisible(bool visible);
    bool isShown() const { return m_shown; }
    double progress() const;
    QWidget* child() const { return m_child; }
    QSize sizeHint() const override;

private:
    void apply();

    QWidget* m_child = nullptr;
    WUiAnimation* m_animation = nullptr;
    bool m_shown = false;
};

// Its child turned by half a turn when `rotated`, turning there and back over 200 ms.
class RotatableWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;

    RotatableWidget(QWidget* child, bool rotated, QWidget* parent = nullptr);
    void setRotated(bool rotated);
    // Ease-in turns, 0 to 0.5.
    double turns() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_child;
    WUiAnimation* m_animation;
};

// The refresh glyph at 28 in grey, turning once a second for as long as it exists.
class RotationIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 1000;
    explicit RotationIcon(QWidget* parent = nullptr);
    double turns() const;
    QSize sizeHint() const override { return QSize(28, 28); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WUiAnimation* m_animation;
};

// Its child fitted in the view and zoomable from 0.2 to 5 times that (wheel with Ctrl, or a
// pinch), panned by dragging while zoomed. The whole area takes gestures.
class ExpandableWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinScale = 0.2;
    static constexpr double kMaxScale = 5;

    explicit ExpandableWidget(QWidget* child, QWidget* parent = nullptr);
    double scale() const { return m_scale; }
    void setScale(double scale);
    // Where the fitted child sits in the widget (centred unless told).
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    // The child's fitted place at scale 1.
    QRectF fittedRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* m_child;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    double m_scale = 1;
    QPointF m_pan;
    QPointF m_dragFrom;
};
