#pragma once

#include <QString>

#include <optional>

// The identity a sign-in control hands to its owner. Google and e-mail fill the address and the
// account's own id; the web (Apple) road fills the address, the name and the identity token.
struct WAuthData {
    std::optional<QString> email;
    std::optional<QString> uid;
    std::optional<QString> name;
    std::optional<QString> idToken;
};
