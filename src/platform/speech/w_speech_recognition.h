#pragma once

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>

namespace engine {
class BinaryMessenger;
}

// One result of a listening run: the words recognised so far, and whether the run is over.
struct WSpeechRecognitionResult {
    QString recognizedWords;
    bool finalResult = false;
};

struct WSpeechLocaleName {
    QString localeId;
    QString name;
};

// How a listening run goes.
struct WSpeechListenOptions {
    bool partialResults = true;
    bool onDevice = false;
    QString listenMode = QStringLiteral("dictation");
    int sampleRate = 0; // 0: the service's own
    bool autoPunctuation = true;
    bool enableHapticFeedback = true;
    bool cancelOnError = true;
    QString localeId; // empty: the device's default
    int pauseForMs = 5000; // the run ends after this long without speech
};

// The machine's dictation service (on-device speech recognition). Calls fail with WPlatformError;
// a machine without a recogniser fails `initialize` with the code "recognizerNotAvailable".
class WSpeechRecognition {
public:
    using StatusFn = std::function<void(const QString& status)>; // "listening", "notListening", "done"
    using ErrorFn = std::function<void(const QString& errorMsg)>;
    using ResultFn = std::function<void(const WSpeechRecognitionResult& result)>;

    virtual ~WSpeechRecognition() = default;

    // Readies the service (asking for permission where the machine has one to ask for).
    virtual QCoro::Task<bool> initialize(StatusFn onStatus, ErrorFn onError) = 0;
    virtual QCoro::Task<bool> hasPermission() = 0;
    virtual bool isListening() const = 0;
    virtual QCoro::Task<void> listen(ResultFn onResult, WSpeechListenOptions options) = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual QCoro::Task<QList<WSpeechLocaleName>> locales() = 0;

    // The service in force: the host's dictation channels on the messenger given to setMessenger;
    // tests put a fake in its place.
    static std::shared_ptr<WSpeechRecognition> instance();
    static void setInstance(std::shared_ptr<WSpeechRecognition> service);
    static void setMessenger(engine::BinaryMessenger* messenger);
};
