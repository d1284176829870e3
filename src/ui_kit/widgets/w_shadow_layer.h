#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class WContainer;

// Box shadows reach past their box, but Qt clips every view to its parent.
// The container's own effect draws the part of its shadows inside its parent
// views; this layer draws the rest. It lies at the bottom of the nearest
// ancestor (the host) big enough to hold the whole shadow, and paints there
// only what the parents in between would have cut off.
class WShadowLayer : public QWidget {
    Q_OBJECT
public:
    // The host's layer, made on first use.
    static WShadowLayer* of(QWidget* host);
    // The nearest ancestor of `container` that holds all of its shadows, or
    // the window when none does; nullptr when the parent itself holds them.
    static QWidget* hostFor(const WContainer* container);

    void add(WContainer* container);
    void remove(WContainer* container);
    int containerCount() const { return int(m_containers.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WShadowLayer(QWidget* host);

    QList<QPointer<WContainer>> m_containers;
};

// Keeps a container's overflowing shadows on the right layer while the
// container or any view above it moves, resizes, shows, hides or changes parent.
class WShadowTracker : public QObject {
    Q_OBJECT
public:
    explicit WShadowTracker(WContainer* container);
    ~WShadowTracker() override;

    // Repaints the overflow now (after a press or release).
    void repaint();
    WShadowLayer* layer() const { return m_layer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    void watchChain();
    // Moves the overflow to the layer of the host that holds it now, and repaints.
    void placeOnLayer();

    WContainer* m_container;
    QPointer<WShadowLayer> m_layer;
    QList<QPointer<QWidget>> m_watched;
    bool m_pending = false;
};
