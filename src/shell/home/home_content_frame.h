#pragma once

#include <QWidget>

// Content area of the home page: the sub-page host, with the New-button slot kept at the bottom
// centre over it and the mini recording bar docked across its bottom edge over both. It reports
// the room the floating controls take at the bottom (`roomChanged`), which the library keeps
// out of its viewport: nothing then lies over the scrolled cards, and a scroll moves their pixels.
class HomeContentFrame : public QWidget {
    Q_OBJECT
public:
    HomeContentFrame(QWidget* host, QWidget* slot, QWidget* bar, QWidget* actions);

signals:
    void roomChanged(int room);

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* m_host;
    QWidget* m_slot;
    QWidget* m_bar;
    QWidget* m_actions;
    int m_room = 0;
};
