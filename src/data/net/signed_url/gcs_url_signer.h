#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The service-account credential that signs read URLs. Held in memory only, never printed.
struct GcsCredential {
    QString clientEmail;
    QByteArray privateKeyPem;
};

// Google Cloud Storage signed read URLs, signing version 4 (GOOG4-RSA-SHA256), valid 3600 s,
// with host as the one signed header.
class GcsUrlSigner {
public:
    static constexpr int kExpiresSeconds = 3600;

    // "<scheme>://<host>/<key as one URI component>?<canonical query>&x-goog-signature=<hex>".
    // Throws a WException when the private key cannot sign.
    static QString sign(const QString& objectKey, const GcsCredential& credential, const QString& scheme,
        const QString& host, const QDateTime& now);

    // Percent-encoding of one URI component: letters, digits and -_.!~*'() stay as they are.
    static QByteArray encodeUriComponent(const QString& text);
    // The canonical query of a URL signed at `now`, in the fixed parameter order.
    static QByteArray canonicalQuery(const QString& clientEmail, const QDateTime& now);
    // The text whose RSA-SHA256 signature the URL carries.
    static QByteArray stringToSign(
        const QString& objectKey, const QString& clientEmail, const QString& host, const QDateTime& now);
};
