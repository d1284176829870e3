#include "kit/crypto/w_crypto_primitives.h"

#include "kit/w_exception.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

[[noreturn]] void fail(const char* what)
{
    throw WException(QStringLiteral("error"), QString::fromLatin1(what));
}

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

} // namespace

QByteArray WCryptoPrimitives::sha256(const QByteArray& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), digest, &size, EVP_sha256(), nullptr) != 1)
        fail("SHA-256 failed");
    return QByteArray(reinterpret_cast<const char*>(digest), int(size));
}

QByteArray WCryptoPrimitives::sha256Hex(const QByteArray& data)
{
    return sha256(data).toHex();
}

QByteArray WCryptoPrimitives::hmacSha256(const QByteArray& key, const QByteArray& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    size_t size = 0;
    std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr), EVP_MAC_free);
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(
        mac ? EVP_MAC_CTX_new(mac.get()) : nullptr, EVP_MAC_CTX_free);
    char digestName[] = "SHA256";
    const OSSL_PARAM params[]
        = { OSSL_PARAM_construct_utf8_string("digest", digestName, 0), OSSL_PARAM_construct_end() };
    if (!ctx || EVP_MAC_init(ctx.get(), bytes(key), size_t(key.size()), params) != 1
        || EVP_MAC_update(ctx.get(), bytes(data), size_t(data.size())) != 1
        || EVP_MAC_final(ctx.get(), out, &size, sizeof out) != 1)
        fail("HMAC-SHA-256 failed");
    return QByteArray(reinterpret_cast<const char*>(out), int(size));
}

QByteArray WCryptoPrimitives::signRsaSha256(const QByteArray& privateKeyPem, const QByteArray& data)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(privateKeyPem.constData(), int(privateKeyPem.size())), BIO_free);
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    if (!key)
        fail("the private key is not a PEM private key");
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        fail("the private key is not an RSA key");
    MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t size = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), nullptr, &size, bytes(data), size_t(data.size())) != 1)
        fail("RSA signing failed");
    QByteArray signature(qsizetype(size), '\0');
    if (EVP_DigestSign(
            ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, bytes(data), size_t(data.size()))
        != 1)
        fail("RSA signing failed");
    signature.truncate(qsizetype(size));
    return signature;
}

QByteArray WCryptoPrimitives::aesCtr(const QByteArray& key, const QByteArray& iv, const QByteArray& data)
{
    const EVP_CIPHER* cipher = nullptr;
    switch (key.size()) {
    case 16:
        cipher = EVP_aes_128_ctr();
        break;
    case 24:
        cipher = EVP_aes_192_ctr();
        break;
    case 32:
        cipher = EVP_aes_256_ctr();
        break;
    default:
        fail("the AES key must be 16, 24 or 32 bytes");
    }
    if (iv.size() != 16)
        fail("the AES IV must be 16 bytes");
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray out(data.size() + 16, '\0');
    int written = 0;
    int tail = 0;
    auto* target = reinterpret_cast<unsigned char*>(out.data());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, bytes(key), bytes(iv), 0) != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1
        || EVP_CipherUpdate(ctx.get(), target, &written, bytes(data), int(data.size())) != 1
        || EVP_CipherFinal_ex(ctx.get(), target + written, &tail) != 1)
        fail("AES-CTR failed");
    out.truncate(written + tail);
    return out;
}
