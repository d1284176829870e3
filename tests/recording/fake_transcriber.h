#pragma once

#include "recording/session/live_transcriber.h"
#include "recording/session/record_provider.h"

#include "recording_fixture.h"

#include "kit/async/completer.h"
#include "kit/w_exception.h"

#include <QList>

#include <functional>
#include <optional>

namespace recordingtest {

// PCM input that keeps every chunk it is given (shared, never copied).
class RecordingSink : public WPcmSink {
public:
    void add(const QByteArray& chunk) override { chunks.append(chunk); }
    QCoro::Task<void> close() override
    {
        ++closed;
        // What a recogniser sends while it closes.
        if (onClose)
            onClose();
        co_return;
    }
    QByteArray bytes() const
    {
        QByteArray all;
        for (const QByteArray& chunk : chunks)
            all.append(chunk);
        return all;
    }

    QList<QByteArray> chunks;
    int closed = 0;
    std::function<void()> onClose;
};

// Live transcription as the tests script it: opens at once, fails, or opens when told.
class FakeTranscriber : public LiveTranscriber {
public:
    enum class Mode { Open, Fail, Hold };

    QCoro::Task<LiveTranscribeConnection> transcribe(LiveTranscribeRequest request) override
    {
        ++attempts;
        requests.append(request);
        request.registerStop([this]() -> QCoro::Task<void> {
            ++stops;
            co_return;
        });
        if (mode == Mode::Fail)
            throw WException(QStringLiteral("error"), QStringLiteral("no connection"));
        if (mode == Mode::Hold) {
            gate = Completer<void>();
            co_await gate->future();
        }
        sink = std::make_shared<RecordingSink>();
        co_return LiveTranscribeConnection { QStringLiteral("fake"), sink };
    }

    // Opens a held connection.
    void open()
    {
        if (gate)
            gate->complete();
    }

    Mode mode = Mode::Open;
    int attempts = 0;
    int stops = 0;
    QList<LiveTranscribeRequest> requests;
    std::shared_ptr<RecordingSink> sink;
    std::optional<Completer<void>> gate;
};

// A recording provider whose live transcription is the fake transcriber.
class FakeTranscriberFixture : public RecordingFixture {
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        transcriber = std::make_shared<FakeTranscriber>();
        LiveTranscription::setTranscriber(transcriber);
        provider = std::make_unique<RecordProvider>();
    }

    void TearDown() override
    {
        provider.reset();
        LiveTranscription::setTranscriber({});
        RecordingFixture::TearDown();
    }

    std::shared_ptr<FakeTranscriber> transcriber;
    std::unique_ptr<RecordProvider> provider;
};

} // namespace recordingtest
