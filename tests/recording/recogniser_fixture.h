#pragma once

#include "data/config/config_provider_extension.h"
#include "data/net/external/external_apis.h"
#include "kit/crypto/w_crypto_primitives.h"
#include "recording/recognisers/recogniser_settings.h"
#include "recording/session/live_transcriber.h"

#include "recording_fixture.h"
#include "stand_in_event_stream.h"
#include "stand_in_realtime.h"

#include <algorithm>

namespace recordingtest {

// What one connection reported through its callbacks.
struct Reported {
    QList<AudioTranscript> segments;
    int done = 0;
    QStringList errors;
    int stopsRegistered = 0;
    // Holds the latest registration only: a road that falls back registers again and replaces the
    // earlier stop. It is empty until the first registration, and calling it then throws.
    LiveTranscribeRequest::StopFn stop;
};

// The recording fixture with both stand-in recognisers running: the realtime peer behind the
// server's "/rest/zub_realtime" and the event-stream peer at the deployment's streaming host,
// reached with the transcription account whose keys the peer knows.
class RecogniserFixture : public RecordingFixture {
protected:
    // Order matters: the base fixture comes first because the realtime peer attaches to its
    // server, and the event-stream peer must be running before its host and keys are read.
    void SetUp() override
    {
        RecordingFixture::SetUp();
        ASSERT_TRUE(realtime.start(server));
        ASSERT_TRUE(eventStream.start());
        RecogniserSettings::setTranscribeStreamingHost(eventStream.host());
        RecogniserSettings::setRealtimeHost(QString());
        useTranscriptionAccount(true);
    }

    void TearDown() override
    {
        ExternalApis::setInstanceForTests(nullptr);
        // std::nullopt removes an override altogether, unlike the QString passed in SetUp, which
        // sets one.
        RecogniserSettings::setTranscribeStreamingHost(std::nullopt);
        RecogniserSettings::setRealtimeHost(std::nullopt);
        RecordingFixture::TearDown();
    }

    // The transcription account as the configuration carries it (enciphered), or none at all.
    void useTranscriptionAccount(bool present)
    {
        const QByteArray key = "abcdefghijklmnopqrstuvwxyz012345";
        const QByteArray iv = "0123456789abcdef";
        auto encipher = [&](const QString& plain) {
            QByteArray bytes = plain.toUtf8();
            // Pads to whole 16-byte blocks with bytes that hold the pad length: 20 bytes get 12
            // bytes of value 12, and an exact 16 get a full extra block of 16. CTR mode does not
            // need this by itself; it is part of the stored form.
            const int pad = 16 - int(bytes.size() % 16);
            bytes.append(QByteArray(pad, char(pad)));
            return WCryptoPrimitives::aesCtr(key, iv, bytes).toBase64().toStdString();
        };
        // Takes its argument by value, so reversing leaves key and iv usable; "abc" would be
        // stored as "cba".
        auto backwards = [](QByteArray text) {
            std::reverse(text.begin(), text.end());
            return text.toStdString();
        };
        accounts = Json::object();
        if (present) {
            accounts["aw_tra_pk"] = encipher(eventStream.accessKeyId);
            accounts["aw_tra_sk"] = encipher(eventStream.secretAccessKey);
            accounts["aw_tra_salt"] = backwards(key);
            accounts["aw_tra_iv"] = backwards(iv);
        }
        // Replaces the whole instance, so a test can call this again mid-way to drop the account.
        ExternalApis::setInstanceForTests(std::make_unique<ExternalApis>(ConfigProviderExtension(accounts)));
    }

    static LiveTranscribeRequest requestFor(Reported& reported, const QString& language, bool speakerLabels = false)
    {
        LiveTranscribeRequest request;
        // The lambdas capture the caller's Reported by reference, not the fixture, which is why
        // this helper can be static and serve several Reported objects in one test.
        request.registerStop = [&reported](LiveTranscribeRequest::StopFn stop) {
            ++reported.stopsRegistered;
            reported.stop = std::move(stop);
        };
        request.languageCode = language;
        request.onTranscript = [&reported](const AudioTranscript& segment) { reported.segments.append(segment); };
        request.onTranscribeDone = [&reported] { ++reported.done; };
        request.onTranscribeError = [&reported](std::exception_ptr error) {
            reported.errors.append(WException::from(error).message);
        };
        request.showSpeakerLabel = speakerLabels;
        return request;
    }

    testserver::StandInRealtimePeer realtime;
    testserver::StandInEventStreamPeer eventStream;
    Json accounts;
};

} // namespace recordingtest
