#pragma once

#include <QList>
#include <QPointer>
#include <QRegion>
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

    // The part of the host the layer paints for `container`: its shadows less what the views
    // between them let the container draw itself; empty while it is hidden.
    QRegion overflowOf(const WContainer* container) const;

    // The container's tracker repaints what its shadows take, so adding repaints nothing and
    // removing repaints only where they were (`painted`).
    void add(WContainer* container);
    void remove(WContainer* container, const QRegion& painted);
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

    // Repaints the overflow now (after a press or release), and where it was before.
    void repaint();
    WShadowLayer* layer() const { return m_layer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    void watchChain();
    // Moves the overflow to the layer of the host that holds it now, and repaints it when it
    // moved.
    void placeOnLayer();
    // Whether `watched` lies above the host: its moves and sizes leave the shadows where they
    // are on the host, and the host where it is.
    bool aboveHost(const QObject* watched) const;

    WContainer* m_container;
    QPointer<WShadowLayer> m_layer;
    // The view the shadows are drawn on: the layer's host, or the parent that holds them all.
    QPointer<QWidget> m_host;
    // Where the layer last painted the overflow, in the host: repainted when it moves.
    QRegion m_painted;
    QList<QPointer<QWidget>> m_watched;
    bool m_pending = false;
};
