#include "kit/crypto/w_crypto_primitives.h"

#include "kit/w_exception.h"
#include "platform/w_module.h"

#include <QCryptographicHash>

namespace {

[[noreturn]] void fail(const char* what)
{
    throw WException(QStringLiteral("error"), QString::fromLatin1(what));
}

// OpenSSL lives in the cipher module, mapped on first use (w_crypto_module.cpp).
const QString kCryptoModule = QStringLiteral("libostrel_crypto.so");

template <typename Entry> Entry cryptoEntry(const char* symbol)
{
    const Entry entry = wModuleFunction<Entry>(kCryptoModule, symbol);
    if (!entry)
        fail("the cipher module (libostrel_crypto.so) is missing");
    return entry;
}

// An entry's answer: the result, or its failure thrown.
QByteArray resultOf(const char* failure, QByteArray&& out)
{
    if (failure)
        fail(failure);
    return std::move(out);
}

} // namespace

// Qt's own digest: hashing a sign-in id at start-up maps no OpenSSL (its configuration, providers
// and algorithm tables cost megabytes the first screen has no use for).
QByteArray WCryptoPrimitives::sha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

QByteArray WCryptoPrimitives::sha256Hex(const QByteArray& data)
{
    return sha256(data).toHex();
}

QByteArray WCryptoPrimitives::hmacSha256(const QByteArray& key, const QByteArray& data)
{
    using Entry = const char* (*)(const QByteArray&, const QByteArray&, QByteArray&);
    QByteArray out;
    return resultOf(cryptoEntry<Entry>("ostrel_crypto_hmac_sha256")(key, data, out), std::move(out));
}

QByteArray WCryptoPrimitives::signRsaSha256(const QByteArray& privateKeyPem, const QByteArray& data)
{
    using Entry = const char* (*)(const QByteArray&, const QByteArray&, QByteArray&);
    QByteArray out;
    return resultOf(cryptoEntry<Entry>("ostrel_crypto_sign_rsa_sha256")(privateKeyPem, data, out), std::move(out));
}

QByteArray WCryptoPrimitives::aesCtr(const QByteArray& key, const QByteArray& iv, const QByteArray& data)
{
    using Entry = const char* (*)(const QByteArray&, const QByteArray&, const QByteArray&, QByteArray&);
    QByteArray out;
    return resultOf(cryptoEntry<Entry>("ostrel_crypto_aes_ctr")(key, iv, data, out), std::move(out));
}
