#pragma once

#include "platform/speech/w_speech_recognition.h"
#include "recording/recognisers/live_recogniser.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The device's own recogniser as a road of live transcription (`transcribeWithApple`), over
// MethodChannelIosEmit. PCM goes out in pairs of chunks; results without confidence and start are
// partials, all timed from the moment the first of them arrived; the road reports neither its
// end nor its errors.
class DeviceRoad : public LiveRecogniser {
public:
    // Milliseconds; the kit's clock (manual in tests) when empty.
    using NowMs = std::function<qint64()>;

    explicit DeviceRoad(NowMs now = {});

    // Clears what an earlier device session left: "dispose", then every listener.
    virtual QCoro::Task<void> reset();
    // Whether the device recogniser serves `languageCode` (its device locale).
    virtual QCoro::Task<bool> isOk(QString languageCode);
    QCoro::Task<LiveTranscribeConnection> start(LiveTranscribeRequest request) override;

    // The device recogniser's locale for a language code: the same id, else "en-US" or "en-GB",
    // else "en-US"; the code itself when the locales cannot be had.
    QCoro::Task<QString> _getTranscribeWithAppleLocale(QString languageCode);

private:
    qint64 now() const;

    NowMs m_now;
    std::optional<QList<WSpeechLocaleName>> m_deviceLocales;
};
