/*
 * Keeps the callbacks given to initialize() and listen() and fires them when the test calls
 * sendStatus(), sendResult() or sendError(). Both sides share the listening flag: listen() and
 * stop() set it, and sendStatus() overwrites it. The service's coroutines log their names in
 * `calls`, so a test can check their order.
 */
#pragma once

#include "platform/speech/w_speech_recognition.h"
#include "platform/w_platform_error.h"

#include <QStringList>

#include <optional>

// A dictation service for tests: answers as set, records the calls, and lets the test play the
// recogniser's side (statuses, results, errors).
class WFakeSpeechRecognition final : public WSpeechRecognition {
public:
    QCoro::Task<bool> initialize(StatusFn onStatus, ErrorFn onError) override
    {
        calls.append(QStringLiteral("initialize"));
        // Stored before the scripted error is thrown, so the test can still send statuses and
        // errors after a failed initialize.
        m_onStatus = std::move(onStatus);
        m_onError = std::move(onError);
        if (initializeError)
            throw WPlatformError(*initializeError, *initializeError);
        // Applies even when `initializeResult` is false; only a thrown error skips it.
        if (initializeGrantsPermission)
            permission = true;
        co_return initializeResult;
    }
    QCoro::Task<bool> hasPermission() override
    {
        calls.append(QStringLiteral("hasPermission"));
        co_return permission;
    }
    bool isListening() const override { return listening; }
    QCoro::Task<void> listen(ResultFn onResult, WSpeechListenOptions options) override
    {
        calls.append(QStringLiteral("listen"));
        m_onResult = std::move(onResult);
        lastOptions = options;
        // No status callback goes out here; a test that needs one sends "listening" itself.
        listening = true;
        co_return;
    }
    QCoro::Task<void> stop() override
    {
        calls.append(QStringLiteral("stop"));
        // The result callback is kept, so a test can deliver a late result after the stop.
        listening = false;
        co_return;
    }
    QCoro::Task<QList<WSpeechLocaleName>> locales() override
    {
        calls.append(QStringLiteral("locales"));
        if (localesError)
            throw WPlatformError(*localesError, *localesError);
        co_return localeList;
    }

    // --- The recogniser's side.
    void sendStatus(const QString& status)
    {
        // Any text other than exactly "listening" clears the flag. It changes before the callback
        // runs, so a listener asking isListening() sees the new state.
        listening = status == QLatin1String("listening");
        if (m_onStatus)
            m_onStatus(status);
    }
    void sendResult(const QString& words, bool final = false)
    {
        // Before the first listen() there is no callback, and the result is dropped.
        if (m_onResult)
            m_onResult({ words, final });
    }
    void sendError(const QString& message)
    {
        if (m_onError)
            m_onError(message);
    }

    bool permission = true;
    bool initializeGrantsPermission = false;
    bool initializeResult = true;
    std::optional<QString> initializeError;
    std::optional<QString> localesError;
    QList<WSpeechLocaleName> localeList;
    bool listening = false;
    WSpeechListenOptions lastOptions;
    QStringList calls;

private:
    StatusFn m_onStatus;
    ErrorFn m_onError;
    ResultFn m_onResult;
};
