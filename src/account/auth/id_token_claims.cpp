/*
 * Splits the token at its dots, decodes the middle part and parses it as JSON, giving nullopt at
 * the first step that fails.
 */
#include "account/auth/id_token_claims.h"

#include "kit/w_json.h"

#include <QByteArray>
#include <QStringList>

std::optional<nlohmann::ordered_json> idTokenClaims(const QString& token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    nlohmann::ordered_json claims;
    // The order matters: decoded bytes are read only after decoding succeeded, claims only after
    // parsing did.
    if (!decoded
        || !WJson::tryParse(std::string_view(decoded.decoded.constData(), std::size_t(decoded.decoded.size())), claims)
        || !claims.is_object())
        return std::nullopt;
    return claims;
}
