#pragma once

#include "kit/crypto/w_crypto_primitives.h"

#include <nlohmann/json.hpp>

#include <QByteArray>

#include <algorithm>
#include <string>
#include <utility>

namespace resttest {

inline const QByteArray kAccountKey = "0123456789abcdef0123456789ABCDEF";
inline const QByteArray kAccountIv = "iv-of-16-bytes!!";

// A credential as the configuration carries it: padded, enciphered, base64.
inline std::string encipheredCredential(const QByteArray& plain)
{
    QByteArray padded = plain;
    const int pad = 16 - int(padded.size() % 16);
    padded.append(QByteArray(pad, char(pad)));
    return WCryptoPrimitives::aesCtr(kAccountKey, kAccountIv, padded).toBase64().toStdString();
}

inline std::string reversedText(QByteArray text)
{
    std::reverse(text.begin(), text.end());
    return text.toStdString();
}

// The three object-store accounts' keys as the configuration holds them; each account's key id
// is "AKID-" and its prefix, its secret "secret-" and its prefix.
inline nlohmann::ordered_json objectStoreAccounts(const char* rwBucket = "zub-rw", const char* rBucket = "zub-read")
{
    nlohmann::ordered_json config = nlohmann::ordered_json::object();
    const std::pair<const char*, const char*> prefixes[]
        = { { "aw_rw_", rwBucket }, { "aw_r_", rBucket }, { "aw_tra_", "zub-tra" } };
    for (const auto& [prefix, bucket] : prefixes) {
        const std::string p = prefix;
        config[p + "pk"] = encipheredCredential(QByteArray("AKID-") + prefix);
        config[p + "sk"] = encipheredCredential(QByteArray("secret-") + prefix);
        config[p + "salt"] = reversedText(kAccountKey);
        config[p + "iv"] = reversedText(kAccountIv);
        config[p + "bk"] = bucket;
    }
    return config;
}

} // namespace resttest
