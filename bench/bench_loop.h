#pragma once

#include "bench_stores.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>

#include <algorithm>

// The application, timing every event it hands out from the loop (not the ones sent while
// another is handled): the longest is the longest time the loop was held. Times are the GUI
// thread's own running time, so that the machine's other processes do not count; the wall-clock
// time is kept beside it.
class BenchTimingApplication : public QApplication {
public:
    using QApplication::QApplication;

    static BenchTimingApplication& instance() { return *static_cast<BenchTimingApplication*>(QCoreApplication::instance()); }

    void arm()
    {
        m_longestCpuMs = 0;
        m_longestWallMs = 0;
        m_longestWhat.clear();
        m_armed = true;
    }
    void disarm() { m_armed = false; }
    double longestCpuMs() const { return m_longestCpuMs; }
    double longestWallMs() const { return m_longestWallMs; }
    // The receiver's class and the event's type of the longest.
    const QByteArray& longestWhat() const { return m_longestWhat; }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!m_armed || m_depth > 0) {
            ++m_depth;
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const QEvent::Type type = event->type();
        const char* receiverClass = receiver->metaObject()->className();
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const double cpuBegin = benchThreadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        const double cpu = benchThreadCpuMs() - cpuBegin;
        const double wall = double(timer.nsecsElapsed()) / 1e6;
        --m_depth;
        m_longestWallMs = std::max(m_longestWallMs, wall);
        if (cpu > m_longestCpuMs) {
            m_longestCpuMs = cpu;
            m_longestWhat = QByteArray(receiverClass) + " event " + QByteArray::number(int(type));
        }
        return handled;
    }

private:
    bool m_armed = false;
    int m_depth = 0;
    double m_longestCpuMs = 0;
    double m_longestWallMs = 0;
    QByteArray m_longestWhat;
};
