#pragma once

#include "recording/transcript/audio_transcript_extension.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QObject;

// The gRPC speech client lives in a module (libostrel_grpc_speech.so beside the application
// library), loaded when a gRPC recognition first starts: grpc++, protobuf and abseil stay out of
// every start that never uses the cloud road. This is all the two sides share.
namespace grpcspeech {

inline constexpr char kModuleFile[] = "libostrel_grpc_speech.so";
inline constexpr char kStartSymbol[] = "ostrel_grpc_speech_start";

struct CallSettings {
    std::string endpoint;
    std::string keyDocument; // the service-account key, already checked to be a JSON object
    std::string rootCertificates;
    long tokenLifetimeSeconds = 3600;
    std::string languageCode;
};

// Posted to the GUI object's thread, one at a time; nothing follows onDone or onFailed.
struct CallEvents {
    std::function<void(const GoogleSpeechResult& result)> onResult;
    std::function<void()> onDone;
    std::function<void(const QString& message)> onFailed;
};

// One streaming call, kept alive by the module until the service has ended it; callers hold it
// weakly. Both calls come from the GUI thread.
class Call {
public:
    virtual ~Call() = default;
    // One chunk of PCM as one audio request; dropped once the input ended.
    virtual void add(const QByteArray& chunk) = 0;
    // No more audio: the request stream ends once what is queued has gone out.
    virtual void endInput() = 0;
};

// Opens the call (configuration request first) or says why not; never throws.
using Start = bool (*)(const CallSettings& settings, QObject* gui, const CallEvents& events,
    std::shared_ptr<Call>* call, QString* error);

} // namespace grpcspeech
