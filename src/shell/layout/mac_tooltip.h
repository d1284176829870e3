#pragma once

#include <QString>
#include <QWidget>

class QTimer;

// A tooltip over `child` that appears once the pointer has rested on it for a while (600 ms);
// with an empty text it shows `child` alone.
class MacTooltip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWaitMs = 600;

    MacTooltip(QString tooltip, QWidget* child, QWidget* parent = nullptr, int waitMs = kWaitMs);

    const QString& tooltip() const { return m_tooltip; }
    void setTooltip(const QString& tooltip);
    QWidget* child() const { return m_child; }
    // Whether the pointer rests on the child and the tooltip is about to appear.
    bool isWaiting() const;
    // Whether this view's tip is up (the toolkit fades it out a moment after it is dismissed).
    bool isShowing() const { return m_shown; }
    int waitMs() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showTip();
    void hideTip();

    QString m_tooltip;
    QWidget* m_child;
    QTimer* m_wait;
    bool m_shown = false;
};
