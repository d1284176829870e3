#pragma once

#include <QByteArray>

// Thin wrappers over OpenSSL 3 EVP used by the object-store signers, in the cipher module loaded on
// first use (SHA-256 is Qt's). Each throws a WException (type "error") when OpenSSL refuses or the
// module is missing; none logs its inputs.
class WCryptoPrimitives {
public:
    static QByteArray sha256(const QByteArray& data);
    // Lower-case hexadecimal of the SHA-256 digest.
    static QByteArray sha256Hex(const QByteArray& data);
    static QByteArray hmacSha256(const QByteArray& key, const QByteArray& data);
    // RSASSA-PKCS1-v1_5 with SHA-256 over `data`, with an RSA private key in PEM form
    // (PKCS #8 or PKCS #1).
    static QByteArray signRsaSha256(const QByteArray& privateKeyPem, const QByteArray& data);
    // AES in counter mode; the key length (16, 24 or 32 bytes) selects the variant and `iv` is
    // the first 16-byte counter block. The same call enciphers and deciphers.
    static QByteArray aesCtr(const QByteArray& key, const QByteArray& iv, const QByteArray& data);
};
