// The cipher module (libostrel_crypto.so): OpenSSL's ciphers, MACs and signatures, loaded by the
// application the first time it deciphers, signs or authenticates something; a start that does
// none of these never maps OpenSSL. Each entry returns null on success, else what failed.
#include <QByteArray>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

// C linkage keeps each name unmangled, because callers look the entries up by plain text. That
// lookup checks no types, so a changed signature here needs the same change in the Entry alias of
// w_crypto_primitives.cpp.
#define OSTREL_MODULE_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

} // namespace

OSTREL_MODULE_ENTRY const char* ostrel_crypto_hmac_sha256(
    const QByteArray& key, const QByteArray& data, QByteArray& out)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    size_t size = 0;
    std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr), EVP_MAC_free);
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(
        mac ? EVP_MAC_CTX_new(mac.get()) : nullptr, EVP_MAC_CTX_free);
    // A writable array, since OSSL_PARAM_construct_utf8_string takes a non-const pointer; the
    // length 0 makes OpenSSL measure the text itself.
    char digestName[] = "SHA256";
    const OSSL_PARAM params[]
        = { OSSL_PARAM_construct_utf8_string("digest", digestName, 0), OSSL_PARAM_construct_end() };
    if (!ctx || EVP_MAC_init(ctx.get(), bytes(key), size_t(key.size()), params) != 1
        || EVP_MAC_update(ctx.get(), bytes(data), size_t(data.size())) != 1
        || EVP_MAC_final(ctx.get(), digest, &size, sizeof digest) != 1)
        return "HMAC-SHA-256 failed";
    // `out` is assigned only after every step has succeeded, so a failure leaves the caller's
    // array as it was.
    out = QByteArray(reinterpret_cast<const char*>(digest), int(size));
    return nullptr;
}

OSTREL_MODULE_ENTRY const char* ostrel_crypto_sign_rsa_sha256(
    const QByteArray& privateKeyPem, const QByteArray& data, QByteArray& out)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(privateKeyPem.constData(), int(privateKeyPem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    if (!key)
        return "the private key is not a PEM private key";
    // An EC key would also load from PEM and sign through the same EVP calls, giving a signature
    // of another kind, so the key type is checked first.
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        return "the private key is not an RSA key";
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t size = 0;
    // With a null buffer EVP_DigestSign only reports the largest signature size, which sizes the
    // array for the second call that really signs.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), nullptr, &size, bytes(data), size_t(data.size())) != 1)
        return "RSA signing failed";
    QByteArray signature(qsizetype(size), '\0');
    if (EVP_DigestSign(
            ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, bytes(data), size_t(data.size()))
        != 1)
        return "RSA signing failed";
    // The second call overwrote `size` with the real length, which may be below the reported
    // maximum.
    signature.truncate(qsizetype(size));
    out = signature;
    return nullptr;
}

OSTREL_MODULE_ENTRY const char* ostrel_crypto_aes_ctr(
    const QByteArray& key, const QByteArray& iv, const QByteArray& data, QByteArray& out)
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
        return "the AES key must be 16, 24 or 32 bytes";
    }
    // OpenSSL takes the IV as a bare pointer and reads a full block from it, so a shorter array
    // would be read past its end.
    if (iv.size() != 16)
        return "the AES IV must be 16 bytes";
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray result(data.size() + 16, '\0');
    int written = 0;
    int tail = 0;
    auto* target = reinterpret_cast<unsigned char*>(result.data());
    // Direction 0 means decipher, yet counter mode XORs the same key stream either way, so this
    // also enciphers.
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, bytes(key), bytes(iv), 0) != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1
        || EVP_CipherUpdate(ctx.get(), target, &written, bytes(data), int(data.size())) != 1
        || EVP_CipherFinal_ex(ctx.get(), target + written, &tail) != 1)
        return "AES-CTR failed";
    // Counter mode keeps the length: 20 input bytes get a 36-byte buffer, `written` becomes 20 and
    // `tail` 0, and the result is cut to 20.
    result.truncate(written + tail);
    out = result;
    return nullptr;
}
