#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The claims of an identity token (a JWT: header, payload and signature in base64url, joined by
// dots), read without checking the signature: the product's server checks it. None when the token
// is not a JWT with a JSON object as its payload.
std::optional<nlohmann::ordered_json> idTokenClaims(const QString& token);
