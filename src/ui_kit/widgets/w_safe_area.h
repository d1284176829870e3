#pragma once

#include <QMarginsF>
#include <QString>
#include <QWidget>

struct WSafeAreaOptions {
    // Whether the window's top and bottom insets apply; left and right always do.
    bool top = false;
    bool bottom = true;
    QString key {};
};

// Keeps its child clear of the window's system intrusions, and at least 16 h
// above the bottom edge whatever the flags say.
class WSafeArea : public QWidget {
    Q_OBJECT
public:
    static WSafeArea* minimum(QWidget* child, const WSafeAreaOptions& options = {});

    // The padding around the child: each side the system inset when that side
    // applies (left and right always do), but never less than the minimum.
    static QMarginsF resolvePadding(bool top, bool bottom, const QMarginsF& systemInsets = {});
    // The fixed minimum: 0 on the left, top and right, 16 h at the bottom.
    static QMarginsF minimumInsets();

    QWidget* child() const { return m_child; }
    const QMarginsF& padding() const { return m_padding; }

private:
    WSafeArea(QWidget* child, const QMarginsF& padding);

    QWidget* m_child;
    QMarginsF m_padding;
};
