/*
 * Makes a short-lived self-signed certificate with OpenSSL, hands it to Qt as PEM, and runs a
 * secure websocket server with it. The certificate and key are shared by the whole process through
 * StandInTls::instance(). A peer configures its server on construction; listenSecurely() then
 * trusts the certificate and opens the port, and onPending() passes each connection to the
 * subclass's accept(). Sockets belong to the peer, whose destructor silences and aborts those
 * still alive.
 */
#include "stand_in_tls.h"

#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace testserver {

namespace {

// The free function is a template argument, so the pointers carry no extra state and release their
// object when tlsCheck() throws midway.
template <class T, void (*Free)(T*)> struct TlsDeleter {
    void operator()(T* value) const { Free(value); }
};
using TlsKeyPtr = std::unique_ptr<EVP_PKEY, TlsDeleter<EVP_PKEY, EVP_PKEY_free>>;
using TlsCertPtr = std::unique_ptr<X509, TlsDeleter<X509, X509_free>>;
using TlsBioPtr = std::unique_ptr<BIO, TlsDeleter<BIO, BIO_free_all>>;

void tlsCheck(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("stand-in certificate: ") + what);
}

void tlsAddExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as both issuer and subject because it signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    tlsCheck(extension != nullptr, "extension");
    X509_add_ext(cert, extension, -1);
    // X509_add_ext() stores a copy, so this one must still be freed here.
    X509_EXTENSION_free(extension);
}

// Copies the bytes out, as the data pointer refers to the BIO's own buffer and dies with it.
QByteArray tlsBioBytes(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

StandInTls makeTls()
{
    TlsKeyPtr key(EVP_EC_gen("P-256"));
    tlsCheck(key != nullptr, "key");
    TlsCertPtr cert(X509_new());
    tlsCheck(cert != nullptr, "certificate");
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from an hour ago, which tolerates small clock differences, until seven days from now;
    // a process running longer would serve an expired certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 86400);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    // CA:TRUE lets the certificate act as its own trust anchor once trustInThisProcess() has added
    // it.
    tlsAddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    // Clients match the host they dialled against these names; an address needs an IP entry, a DNS
    // one would not match it.
    tlsAddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // Signing comes last because the signature covers every field set above. X509_sign() returns
    // the signature's size, hence the test for more than zero.
    tlsCheck(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signature");

    TlsBioPtr certBio(BIO_new(BIO_s_mem()));
    TlsBioPtr keyBio(BIO_new(BIO_s_mem()));
    tlsCheck(PEM_write_bio_X509(certBio.get(), cert.get()) == 1, "certificate PEM");
    tlsCheck(PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
    StandInTls tls;
    tls.certificate = QSslCertificate(tlsBioBytes(certBio.get()), QSsl::Pem);
    tls.key = QSslKey(tlsBioBytes(keyBio.get()), QSsl::Ec, QSsl::Pem);
    // Qt reports unreadable PEM by a null object, not an exception, so it is checked here.
    tlsCheck(!tls.certificate.isNull() && !tls.key.isNull(), "Qt could not read the PEM");
    return tls;
}

} // namespace

const StandInTls& StandInTls::instance()
{
    // Initialised once even when threads race; if makeTls() throws, the next call tries again.
    static const StandInTls tls = makeTls();
    return tls;
}

QSslConfiguration StandInTls::serverConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    // Concerns only certificates from clients, which are not asked for; clients still verify the
    // server.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

void StandInTls::trustInThisProcess() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Every listening peer calls this, so the check keeps the list from growing. Connections that
    // already exist keep their old configuration.
    if (configuration.caCertificates().contains(certificate))
        return;
    configuration.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

StandInSecurePeer::StandInSecurePeer(const QString& name, QObject* parent)
    : QObject(parent)
    , m_server(new QWebSocketServer(name, QWebSocketServer::SecureMode, this))
{
    m_server->setSslConfiguration(StandInTls::instance().serverConfiguration());
    connect(m_server, &QWebSocketServer::newConnection, this, &StandInSecurePeer::onPending);
}

StandInSecurePeer::~StandInSecurePeer()
{
    for (const QPointer<QWebSocket>& socket : std::as_const(m_sockets))
        if (socket) {
            // Must precede abort(): otherwise the disconnected signal could run a whenClosed()
            // callback that uses members of an already destroyed subclass.
            socket->disconnect(this);
            socket->abort();
        }
}

quint16 StandInSecurePeer::port() const
{
    return m_server->serverPort();
}

void StandInSecurePeer::dropSoon(QWebSocket* socket)
{
    socket->flush();
    // The socket is the timer's context, so nothing runs if it is deleted within the 100 ms.
    QTimer::singleShot(100, socket, [socket] { socket->abort(); });
}

bool StandInSecurePeer::listenSecurely()
{
    StandInTls::instance().trustInThisProcess();
    // Port 0 lets the system pick a free port; port() tells which after this succeeds.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

void StandInSecurePeer::whenClosed(QWebSocket* socket, std::function<void(int closeCode)> closed)
{
    connect(socket, &QWebSocket::disconnected, this, [socket, closed = std::move(closed)] {
        closed(int(socket->closeCode()));
        // Deferred because the socket is still emitting this signal. Its entry in m_sockets then
        // turns null but stays.
        socket->deleteLater();
    });
}

void StandInSecurePeer::onPending()
{
    // Drains all waiting connections. The list never shrinks, so indexes are not reused: the third
    // connection gets 2 even if the first two have closed.
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        m_sockets.append(socket);
        accept(m_sockets.size() - 1, socket);
    }
}

} // namespace testserver
