#include "shell/startup/first_show.h"

#include "engine/startup_trace.h"

#include "kit/async/spawn.h"
#include "kit/ui/w_core_utils.h"

namespace {

void runGuarded(const std::function<void()>& work)
{
    try {
        work();
    } catch (...) {
        reportUncaughtError(std::current_exception(), QStringLiteral("after the first frame"));
    }
}

} // namespace

FirstShow& FirstShow::instance()
{
    static FirstShow* show = new FirstShow; // lives as long as the process
    return *show;
}

void FirstShow::hold(QObject* holder)
{
    if (m_shown || !holder || m_holders.contains(holder))
        return;
    m_holders.append(holder);
    connect(holder, &QObject::destroyed, this, [this, holder] { release(holder); });
}

void FirstShow::release(QObject* holder)
{
    if (!m_holders.removeOne(holder))
        return;
    disconnect(holder, &QObject::destroyed, this, nullptr);
    if (m_holders.isEmpty() && m_show)
        showNow();
}

void FirstShow::whenReady(std::function<void()> show)
{
    if (m_shown)
        return;
    m_show = std::move(show);
    if (m_holders.isEmpty()) {
        showNow();
        return;
    }
    m_limit = WUiClock::instance().singleShot(kHoldLimitMs, this, [this] { showNow(); });
}

void FirstShow::showNow()
{
    if (m_shown)
        return;
    m_shown = true;
    m_limit.cancel();
    for (QObject* holder : std::as_const(m_holders))
        disconnect(holder, &QObject::destroyed, this, nullptr);
    m_holders.clear();
    const std::function<void()> show = std::move(m_show);
    m_show = {};
    if (show) {
        traceStartup("first_page_ready");
        // The frame follows the show: what waits for it runs once the window has drawn it, or
        // at the limit should no frame come.
        WCoreUtils::addPostFrameCallback([this, generation = m_generation](qint64) {
            if (generation == m_generation) {
                traceStartup("first_frame");
                runAfterFrame();
            }
        });
        m_frameLimit = WUiClock::instance().singleShot(kHoldLimitMs, this, [this] { runAfterFrame(); });
        show();
    } else {
        runAfterFrame();
    }
}

void FirstShow::afterFirstFrame(QObject* context, std::function<void()> work)
{
    if (!m_framed && (m_expected || m_show || m_shown)) {
        m_afterFrame.append({ QPointer<QObject>(context), std::move(work) });
        return;
    }
    // A receiver that goes first takes the queued call with it.
    QMetaObject::invokeMethod(
        context ? context : this, [work = std::move(work)] { runGuarded(work); }, Qt::QueuedConnection);
}

void FirstShow::runAfterFrame()
{
    if (m_framed)
        return;
    m_framed = true;
    m_frameLimit.cancel();
    runNextAfterFrame();
}

// One piece per event-loop turn: input and paint events that arrive meanwhile are served between
// the pieces, so the work queued for after the first frame never holds the loop for its sum.
void FirstShow::runNextAfterFrame()
{
    while (!m_afterFrame.isEmpty()) {
        auto [context, work] = m_afterFrame.takeFirst();
        if (!context)
            continue;
        runGuarded(work);
        break;
    }
    if (m_afterFrame.isEmpty())
        return;
    QMetaObject::invokeMethod(
        this,
        [this, generation = m_generation] {
            if (generation == m_generation)
                runNextAfterFrame();
        },
        Qt::QueuedConnection);
}

void FirstShow::resetForTests()
{
    m_limit.cancel();
    for (QObject* holder : std::as_const(m_holders))
        disconnect(holder, &QObject::destroyed, this, nullptr);
    m_holders.clear();
    m_show = {};
    m_expected = false;
    m_shown = false;
    m_framed = false;
    m_frameLimit.cancel();
    m_afterFrame.clear();
    ++m_generation;
}
