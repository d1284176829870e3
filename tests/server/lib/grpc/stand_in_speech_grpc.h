#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace grpc {
class Server;
class Service;
} // namespace grpc

namespace testserver {

// A stand-in of the cloud speech service's streaming recognition, over gRPC with TLS (the
// stand-in certificate) on 127.0.0.1 and a free port. It checks each call's bearer JWT against
// the RS256 key it made, records the first request and the audio bytes, and plays a script.
class StandInSpeechGrpc {
public:
    struct Step {
        enum class Kind { Result, Empty, End, Fail };
        Kind kind = Kind::Result;
        // Played once this many audio requests have arrived (or the client ended its input).
        int afterAudioRequests = 0;
        QString transcript; // Result
        bool isFinal = false;
        double startSeconds = 0; // the first word's start; the result's end is 1 s later
        int code = 0; // Fail: the status code
        QString message;
    };

    // What the first request of a call configured, as sent.
    struct Config {
        int encoding = 0;
        int sampleRateHertz = 0;
        int audioChannelCount = 0;
        bool separateRecognitionPerChannel = true;
        QString languageCode;
        int maxAlternatives = 0;
        bool profanityFilter = true;
        int speechContexts = -1;
        bool wordTimeOffsets = false;
        bool automaticPunctuation = false;
        QString model;
        bool useEnhanced = true;
        bool interimResults = false;
        bool singleUtterance = true;
    };

    StandInSpeechGrpc();
    ~StandInSpeechGrpc();

    bool start();
    // "127.0.0.1:port".
    QString endpoint() const;
    // The stand-in certificate, for the client to trust.
    static QByteArray rootCertificate();
    // A service-account key document with the key this peer checks (`valid`), or with another key.
    QByteArray keyDocument(bool valid = true) const;

    void setScript(QList<Step> steps);

    // What arrived (read under the peer's lock).
    int calls() const;
    std::optional<Config> firstConfig() const;
    QByteArray audio() const;
    int audioRequests() const;
    QStringList refusals() const;
    bool inputEnded() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<grpc::Service> m_service;
    std::unique_ptr<grpc::Server> m_server;
    int m_port = 0;
};

} // namespace testserver
