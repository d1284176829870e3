#include "kit/crypto/w_crypto_utils.h"

#include "kit/crypto/w_crypto_primitives.h"
#include "kit/w_exception.h"
#include "kit/w_number_utils.h"

#include <cstring>

namespace {

constexpr int kBlockSize = 16;

// Overwrites a buffer that held key material or plain text before it is released.
void wipe(QByteArray& data)
{
    if (!data.isEmpty())
        explicit_bzero(data.data(), size_t(data.size()));
}

// Lower-case hexadecimal, a minus sign in front of a negative value, left-padded with "0" to
// eight characters (so -1 gives "000000-1").
QString hex8(qint64 value)
{
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    QString text = QString::number(magnitude, 16);
    if (value < 0)
        text.prepend(QLatin1Char('-'));
    return text.rightJustified(8, QLatin1Char('0'));
}

// An id's digits and its pseudo-random digits, each cut into a first group of four and the rest
// (longer than four only for ids of 2^32 and above).
struct Digits {
    QString idHead, idTail, randomHead, randomTail;
};

Digits digitsOf(qint64 id)
{
    const QString idText = hex8(id);
    const QString randomText = hex8(WNumberUtils::instance().wRandomInt(id));
    return { idText.left(4), idText.mid(4), randomText.left(4), randomText.mid(4) };
}

} // namespace

WCryptoUtils& WCryptoUtils::instance()
{
    static WCryptoUtils value;
    return value;
}

QString WCryptoUtils::decrypt(const QString& ciphertext, const QString& keyText, const QString& ivText) const
{
    const auto decoded = QByteArray::fromBase64Encoding(
        ciphertext.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Characters outside Latin-1 become "?", which base64 refuses as well.
    if (!decoded)
        throw WException(QStringLiteral("error"), QStringLiteral("the ciphertext is not valid base64"));
    QByteArray key = keyText.toUtf8();
    QByteArray iv = ivText.toUtf8();
    QByteArray plain;
    try {
        plain = WCryptoPrimitives::aesCtr(key, iv, *decoded);
    } catch (...) {
        wipe(key);
        wipe(iv);
        throw;
    }
    wipe(key);
    wipe(iv);

    // Padded plain text fills whole blocks; any other length cannot carry valid padding.
    const bool whole = !plain.isEmpty() && plain.size() % kBlockSize == 0;
    const int pad = whole ? static_cast<unsigned char>(plain.back()) : 0;
    bool padded = pad >= 1 && pad <= kBlockSize && pad <= plain.size();
    for (int i = 1; padded && i <= pad; ++i)
        padded = static_cast<unsigned char>(plain.at(plain.size() - i)) == pad;
    if (!padded) {
        wipe(plain);
        throw WException(QStringLiteral("error"), QStringLiteral("the deciphered text has invalid PKCS#7 padding"));
    }
    const QString text = QString::fromUtf8(plain.constData(), plain.size() - pad);
    wipe(plain);
    return text;
}

QString WCryptoUtils::wEncode(qint64 first, qint64 second) const
{
    const Digits a = digitsOf(first);
    const Digits b = digitsOf(second);
    // A fixed interleaving: every digit of both ids is kept, so different ids differ.
    const QString mixed
        = a.randomHead + a.idHead + b.randomHead + b.idHead + a.idTail + a.randomTail + b.idTail + b.randomTail;
    const QLatin1Char dash('-');
    return mixed.left(8) + dash + mixed.mid(8, 4) + dash + mixed.mid(12, 4) + dash + mixed.mid(16, 4) + dash
        + mixed.mid(20);
}

QString WCryptoUtils::wEncode2(qint64 id) const
{
    const Digits d = digitsOf(id);
    return d.randomHead + d.idHead + QLatin1Char('-') + d.idTail + d.randomTail;
}
