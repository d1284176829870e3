#pragma once

#include <QString>

#include <optional>

// A row of a built-in option catalogue: the fields of the kit's option row that the
// catalogues set (identifier, translated name, icon); the rest keep their defaults.
struct CatalogOption {
    QString id;
    QString name;
    std::optional<QString> icon;

    bool operator==(const CatalogOption&) const = default;
};
