/*
 * Counts Qt's font-match log messages and notes which threads produced them. The constructor
 * clears the shared state, then installs a message handler and a category filter; the filter
 * switches the category's debug output on, and the handler takes those messages and passes the
 * rest along. Qt takes plain function pointers for both hooks, so the state lives in one
 * function-local static rather than in the watch object, and the accessors read it under the same
 * mutex.
 */
#include "support/font_thread_watch.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <cstdio>

namespace testsupport {

namespace {

constexpr char kFontMatchCategory[] = "qt.text.font.match";

struct FontWatchState {
    QMutex mutex;
    QtMessageHandler previousHandler = nullptr;
    QLoggingCategory::CategoryFilter previousFilter = nullptr;
    // Used for identity alone: the pointers are compared, not followed, so a thread may end while
    // its entry stays.
    QSet<const QThread*> seen;
    QStringList offGui;
    int lookups = 0;
};

FontWatchState& fontWatchState()
{
    static FontWatchState state;
    return state;
}

void fontWatchFilter(QLoggingCategory* category)
{
    if (qstrcmp(category->categoryName(), kFontMatchCategory) == 0) {
        category->setEnabled(QtDebugMsg, true);
        return;
    }
    if (const QLoggingCategory::CategoryFilter previous = fontWatchState().previousFilter)
        previous(category);
}

void fontWatchHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    FontWatchState& state = fontWatchState();
    if (context.category && qstrcmp(context.category, kFontMatchCategory) == 0) {
        const QThread* thread = QThread::currentThread();
        // Messages arrive on whichever thread logs them, so the counters change under the lock.
        const QMutexLocker lock(&state.mutex);
        ++state.lookups;
        const QCoreApplication* app = QCoreApplication::instance();
        // Without an application object there is no GUI thread to compare with, so the lookup
        // counts as off the GUI thread.
        if ((!app || thread != app->thread()) && !state.seen.contains(thread)) {
            state.seen.insert(thread);
            const QString name = thread->objectName();
            state.offGui.append(name.isEmpty() ? QStringLiteral("unnamed thread") : name);
        }
        return;
    }
    if (state.previousHandler) {
        state.previousHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

FontThreadWatch::FontThreadWatch()
{
    FontWatchState& state = fontWatchState();
    {
        const QMutexLocker lock(&state.mutex);
        state.seen.clear();
        state.offGui.clear();
        state.lookups = 0;
    }
    state.previousHandler = qInstallMessageHandler(fontWatchHandler);
    state.previousFilter = QLoggingCategory::installFilter(fontWatchFilter);
}

FontThreadWatch::~FontThreadWatch()
{
    FontWatchState& state = fontWatchState();
    // The filter goes back before the handler, so the category is set again while this handler
    // still swallows its messages.
    QLoggingCategory::installFilter(state.previousFilter);
    qInstallMessageHandler(state.previousHandler);
}

QStringList FontThreadWatch::offGuiThreads() const
{
    FontWatchState& state = fontWatchState();
    const QMutexLocker lock(&state.mutex);
    return state.offGui;
}

int FontThreadWatch::lookups() const
{
    FontWatchState& state = fontWatchState();
    const QMutexLocker lock(&state.mutex);
    return state.lookups;
}

} // namespace testsupport
