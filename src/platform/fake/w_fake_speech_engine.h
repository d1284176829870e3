#pragma once

#include "platform/speech/w_speech_engine.h"
#include "platform/w_platform_done.h"
#include "platform/w_platform_error.h"

#include <deque>
#include <memory>
#include <optional>

// A speech engine for tests: records every call, speaks until `finishSpeaking` (when completion
// is awaited), and fails the next calls with the errors queued in `failures`.
class WFakeSpeechEngine : public WSpeechEngine {
public:
    QCoro::Task<void> speak(QString text) override
    {
        calls.append(QStringLiteral("speak:") + text);
        throwQueued();
        speaking = text;
        if (!awaitCompletion)
            co_return;
        auto done = std::make_shared<WPlatformDone>();
        m_pending.push_back(done);
        const QVariant failure = co_await done->wait();
        if (failure.isValid())
            throw WPlatformError(QStringLiteral("tts_error"), failure.toString());
    }
    QCoro::Task<void> stop() override
    {
        calls.append(QStringLiteral("stop"));
        throwQueued();
        speaking.reset();
        finishAll({});
        co_return;
    }
    QCoro::Task<void> setLanguage(QString tag) override
    {
        calls.append(QStringLiteral("setLanguage:") + tag);
        throwQueued();
        language = tag;
        co_return;
    }
    QCoro::Task<QStringList> getLanguages() override
    {
        calls.append(QStringLiteral("getLanguages"));
        throwQueued();
        // A copy: GCC 12 moves a member named in co_return out of the object.
        QStringList listed = languages;
        co_return listed;
    }
    QCoro::Task<void> awaitSpeakCompletion(bool value) override
    {
        calls.append(
            QStringLiteral("awaitSpeakCompletion:") + (value ? QStringLiteral("true") : QStringLiteral("false")));
        throwQueued();
        awaitCompletion = value;
        co_return;
    }

    // Ends the oldest utterance still speaking; with a message it ends in an engine error.
    void finishSpeaking(std::optional<QString> error = std::nullopt)
    {
        if (m_pending.empty())
            return;
        auto done = m_pending.front();
        m_pending.pop_front();
        speaking.reset();
        done->finish(error ? QVariant(*error) : QVariant());
    }
    int pendingUtterances() const { return int(m_pending.size()); }

    QStringList calls;
    QStringList languages { QStringLiteral("en-US"), QStringLiteral("de-DE"), QStringLiteral("zh-CN") };
    std::optional<QString> language;
    std::optional<QString> speaking;
    bool awaitCompletion = false;
    std::deque<WPlatformError> failures;

private:
    void throwQueued()
    {
        if (failures.empty())
            return;
        const WPlatformError error = failures.front();
        failures.pop_front();
        throw error;
    }
    void finishAll(const QVariant& value)
    {
        while (!m_pending.empty()) {
            auto done = m_pending.front();
            m_pending.pop_front();
            done->finish(value);
        }
    }

    std::deque<std::shared_ptr<WPlatformDone>> m_pending;
};
