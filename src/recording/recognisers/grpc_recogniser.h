#pragma once

#include "recording/recognisers/grpc_speech_call.h"
#include "recording/recognisers/live_recogniser.h"

#include <memory>

namespace grpcroad {
struct RoadState;
} // namespace grpcroad


// The gRPC cloud road: streaming recognition on the cloud speech service, authenticated with the
// service-account key of the remote configuration (a self-signed JWT per call) over TLS. The
// configuration goes first, then one request per PCM chunk; interim results of one utterance
// share the start of its first. It has no stop operation: closing the sink ends the input.
// The call itself runs in the gRPC speech module, loaded on the first start.
class GrpcRecogniser : public LiveRecogniser {
public:
    // `moduleFile`: the module's file name beside the application library.
    explicit GrpcRecogniser(QString moduleFile = QString::fromLatin1(grpcspeech::kModuleFile));

    // Fails, calling no callback, without a usable credential or endpoint, or without the module.
    QCoro::Task<LiveTranscribeConnection> start(LiveTranscribeRequest request) override;

private:
    QString m_moduleFile;
};

// The PCM sink of a gRPC connection: each chunk becomes one audio request. Once the input is
// closed (by the caller, an error, or a second after the service ended) chunks are dropped.
class GrpcPcmSink final : public WPcmSink {
public:
    GrpcPcmSink(std::shared_ptr<grpcroad::RoadState> road, const std::shared_ptr<grpcspeech::Call>& call);
    ~GrpcPcmSink() override;
    void add(const QByteArray& chunk) override;
    QCoro::Task<void> close() override;
    bool isClosed() const;

private:
    std::shared_ptr<grpcroad::RoadState> m_road;
    std::weak_ptr<grpcspeech::Call> m_call;
};
