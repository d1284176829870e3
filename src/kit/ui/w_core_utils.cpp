/*
 * Offers clipboard, focus and frame timing operations to the views. The clipboard functions report
 * to the user through toasts. Frame callbacks collect in one application-wide event filter, which
 * takes the whole batch at the next frame of any window and runs it once that event has been
 * handled. nextTick waits on the UI clock instead and needs no frame.
 */
#include "kit/ui/w_core_utils.h"

#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEvent>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace {

// Watches the windows' frames: a frame is drawn when a top-level widget handles an update
// request or its window an expose. Callbacks registered before that frame run right after it.
class WFrameWatcher : public QObject {
public:
    // qApp has to exist by the first call. The filter sees frames only from then on, and the
    // watcher is never deleted.
    static WFrameWatcher& instance()
    {
        static WFrameWatcher* watcher = [] {
            auto* created = new WFrameWatcher;
            // Time stamps count from this moment, so they are good for comparing with one another,
            // not as a time of day.
            created->m_clock.start();
            qApp->installEventFilter(created);
            return created;
        }();
        return *watcher;
    }

    void add(std::function<void(qint64)> callback) { m_pending.push_back(std::move(callback)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // The type tests come before the cast to QWidget, which would be invalid for other
        // objects. An update request to a widget that is not a window does not count as a frame.
        const bool frame = (type == QEvent::Expose && watched->isWindowType())
            || (type == QEvent::UpdateRequest && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow());
        if (!m_pending.empty() && frame) {
            const qint64 stamp = m_clock.elapsed();
            // The list is emptied before any callback runs, so one that registers another gets it
            // at a later frame, not in this batch.
            auto callbacks = std::exchange(m_pending, {});
            // After the window has drawn: the event is still being handled here.
            QMetaObject::invokeMethod(
                this,
                [callbacks = std::move(callbacks), stamp]() {
                    for (const auto& callback : callbacks) {
                        // Guarded one by one: a callback that throws is reported and the rest of
                        // the batch still runs.
                        try {
                            callback(stamp);
                        } catch (...) {
                            reportUncaughtError(std::current_exception(), QStringLiteral("post-frame callback"));
                        }
                    }
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer m_clock;
    std::vector<std::function<void(qint64)>> m_pending;
};

} // namespace

QCoro::Task<void> WCoreUtils::copy(QString text, CopyOptions options)
{
    QClipboard* clipboard = QApplication::clipboard();
    const QString html = options.html.value_or(QString());
    // An HTML text of blanks only has nothing to offer: plain text alone then.
    if (!html.trimmed().isEmpty()) {
        // The clipboard takes ownership of this object in setMimeData, so it is not deleted here.
        auto* data = new QMimeData;
        data->setHtml(html);
        data->setText(text);
        clipboard->setMimeData(data);
    } else {
        clipboard->setText(text);
    }
    WLoadingUtils::showToast(options.toastText.value_or(wTr(Msg::commonContentCopiedToClipboard)));
    co_return;
}

QCoro::Task<std::optional<QString>> WCoreUtils::getTextFromClipboard()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) {
        WLoadingUtils::showToast(wTr(Msg::commonTheClipboardHasNoText));
        co_return std::nullopt;
    }
    co_return data->text();
}

void WCoreUtils::addPostFrameCallback(std::function<void(qint64 timeStampMs)> callback)
{
    WFrameWatcher::instance().add(std::move(callback));
}

QCoro::Task<void> WCoreUtils::nextTick(std::function<void()> callback)
{
    // With an empty callback this is a plain wait.
    QCoro::Task<void> tick = WUiClock::instance().delay(16);
    co_await tick;
    if (callback)
        callback();
}

void WCoreUtils::hideKeyboard()
{
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
}

void WCoreUtils::hideKeyboardAndUnFocus(QWidget* context)
{
    if (!context)
        return;
    QWidget* window = context->window();
    // A window remembers its focus child even while it is inactive, so this also works for a
    // window in the background, where QApplication::focusWidget would not find it.
    if (QWidget* focused = window->focusWidget())
        focused->clearFocus();
}
