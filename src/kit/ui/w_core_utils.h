#pragma once

#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

// Frame, focus and clipboard operations.
class WCoreUtils {
public:
    struct CopyOptions {
        std::optional<QString> html {};
        // Default: the translation of "common.content_copied_to_clipboard".
        std::optional<QString> toastText {};
    };
    // Writes the text (with an HTML twin when `html` has content) and shows the toast.
    static QCoro::Task<void> copy(QString text, CopyOptions options);
    static QCoro::Task<void> copy(QString text) { return copy(std::move(text), CopyOptions {}); }
    // The clipboard's plain text; none (after a toast) when it holds no text.
    static QCoro::Task<std::optional<QString>> getTextFromClipboard();

    // Runs `callback` once, right after the next frame of any window is drawn, with that
    // frame's time stamp in milliseconds. It does not ask for a frame.
    static void addPostFrameCallback(std::function<void(qint64 timeStampMs)> callback);
    // Waits 16 ms, then calls `callback`; completes right after the call.
    static QCoro::Task<void> nextTick(std::function<void()> callback);

    // Takes the focus away from whatever holds it. Never fails.
    static void hideKeyboard();
    // Takes the focus away from every control of `context`'s window. Never fails.
    static void hideKeyboardAndUnFocus(QWidget* context);
};
