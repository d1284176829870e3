#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace testserver {

// A self-signed certificate for 127.0.0.1 and localhost, made once per process with OpenSSL, for
// the stand-in's secure websockets. `trustInThisProcess` adds it to the default TLS configuration
// of this process, so clients verify it like any other certificate and ignore no error.
struct StandInTls {
    QSslCertificate certificate;
    QSslKey key;

    static const StandInTls& instance();
    // The server side configuration: this certificate and key.
    QSslConfiguration serverConfiguration() const;
    void trustInThisProcess() const;
};

} // namespace testserver
