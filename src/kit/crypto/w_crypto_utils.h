#pragma once

#include <QString>

// Turns the enciphered credentials of the remote configuration into usable texts, and numeric
// ids into the share identifiers of the public web links. Stateless.
class WCryptoUtils {
public:
    static WCryptoUtils& instance();

    // Deciphers a standard base64 text with AES in counter mode (the UTF-8 bytes of `keyText`
    // as the key, 16, 24 or 32 bytes; those of `ivText` as the 16-byte IV) and removes the
    // PKCS #7 padding; malformed UTF-8 becomes replacement characters. Throws a WException on
    // bad base64, a bad key or IV length, or bad padding. Never logs.
    QString decrypt(const QString& ciphertext, const QString& keyText, const QString& ivText) const;

    // 36 characters in the 8-4-4-4-12 pattern: the two ids' hexadecimal digits mixed with
    // pseudo-random digits seeded by each id. The same ids always give the same identifier.
    QString wEncode(qint64 first, qint64 second) const;
    // 8 characters, "-", 8 characters, built the same way from one id.
    QString wEncode2(qint64 id) const;

private:
    WCryptoUtils() = default;
};
