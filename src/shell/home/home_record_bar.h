#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// The mini recording bar's place at the bottom of the home page's content area: it holds the bar
// while the page wants it and a recording runs, and reports the bar's controls.
class HomeRecordBar : public QObject {
    Q_OBJECT
public:
    explicit HomeRecordBar(QObject* parent);

    // Hidden without a bar; the page places it.
    QWidget* host() const { return m_host; }
    // Whether the page wants the bar (it shows only while a recording runs).
    bool isWanted() const { return m_wanted; }
    void setWanted(bool wanted);
    // Builds or drops the bar for the recording's state now.
    void refresh();

signals:
    void tapped();
    void pauseTapped();
    void resumeTapped();
    void doneTapped();

private:
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_bar;
    bool m_wanted = false;
};
