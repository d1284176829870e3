#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QScrollBar;
class WUiAnimation;

// The scroll position of one or more scroll areas along one axis: the owner reads and moves
// it, views listen to it. The last attached position is the one that counts.
class WScrollController : public QObject {
    Q_OBJECT
public:
    explicit WScrollController(QObject* parent = nullptr);
    ~WScrollController() override;

    // Attaches `area`'s bar along `orientation`; the area finds its controller with `of`.
    void attach(QAbstractScrollArea* area, Qt::Orientation orientation = Qt::Vertical);
    void detach(QAbstractScrollArea* area);
    static WScrollController* of(const QAbstractScrollArea* area);

    bool hasClients() const;
    int positionCount() const;
    // The last attached position's bar, or nullptr.
    QScrollBar* position() const;
    double offset() const;
    double minExtent() const;
    double maxExtent() const;

    void jumpTo(double offset);
    // Moves linearly to `offset` over `durationMs` on the kit's clock.
    void animateTo(double offset, int durationMs);
    bool isAnimating() const;

signals:
    // The offset or the extents of the position changed.
    void changed();

private:
    struct Client {
        // Held as a plain widget: its destroyed() comes from ~QWidget, past the scroll area's part.
        QPointer<QWidget> area;
        QPointer<QWidget> bar;
    };
    void prune();

    QList<Client> m_clients;
    WUiAnimation* m_animation = nullptr;
    double m_from = 0;
    double m_to = 0;
};
