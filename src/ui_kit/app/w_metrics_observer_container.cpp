/*
 * Turns changes of window metrics and input method into one report of whether the keyboard is
 * visible. The signals lead to handleChange(), which queues check(); check() reads the bottom
 * inset and calls back when the answer differs from m_visible.
 */
#include "ui_kit/app/w_metrics_observer_container.h"

#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QTimer>
#include <QVBoxLayout>

WMetricsObserverContainer::WMetricsObserverContainer(
    std::function<void(bool)> onKeyboardVisibleChanged, QWidget* child, QWidget* parent, BottomInsetReader bottomInset)
    : QWidget(parent)
    , m_onKeyboardVisibleChanged(std::move(onKeyboardVisibleChanged))
    , m_bottomInset(std::move(bottomInset))
{
    if (!m_bottomInset) {
        m_bottomInset = [] {
            const QInputMethod* input = QGuiApplication::inputMethod();
            return input && input->isVisible() ? input->keyboardRectangle().height() : 0.0;
        };
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);

    // The window's metrics: its size and the input method's keyboard.
    connect(&WScreenUtil::instance(), &WScreenUtil::metricsChanged, this, &WMetricsObserverContainer::handleChange);
    if (QInputMethod* input = QGuiApplication::inputMethod()) {
        connect(input, &QInputMethod::visibleChanged, this, &WMetricsObserverContainer::handleChange);
        connect(input, &QInputMethod::keyboardRectangleChanged, this, &WMetricsObserverContainer::handleChange);
    }
    // A keyboard already open at construction sends no signal, so a first check is started here.
    // It goes through handleChange() and thus runs after the constructor has returned.
    QTimer::singleShot(0, this, &WMetricsObserverContainer::handleChange);
}

void WMetricsObserverContainer::handleChange()
{
    // Bound to this view: a check pending when it goes away never runs.
    QTimer::singleShot(0, this, &WMetricsObserverContainer::check);
}

void WMetricsObserverContainer::check()
{
    try {
        const bool visible = m_bottomInset() > 0;
        if (visible == m_visible)
            return;
        // Stored before the callback runs: when two signals queue two checks, the second finds no
        // change and stays silent.
        m_visible = visible;
        if (m_onKeyboardVisibleChanged)
            m_onKeyboardVisibleChanged(visible);
    } catch (...) {
        // Caught here because an exception must not escape into Qt's event loop. The new state
        // stays stored, so the failed callback is not repeated.
        reportUncaughtError(std::current_exception(), QStringLiteral("keyboard"));
    }
}
