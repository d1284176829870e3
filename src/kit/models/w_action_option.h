#pragma once

#include <QString>

#include <optional>

// One option of the kit's action sheet; the sheet reports the chosen option's `key`
// ("confirm", "cancel", "copy", "delete").
struct WActionOption {
    QString key;
    QString label;
    bool isDestructiveAction = false;
    // Marks the sheet's default action; no sheet sets it.
    bool isDefaultAction = false;
    std::optional<QString> icon; // the glyph

    bool operator==(const WActionOption&) const = default;
};
