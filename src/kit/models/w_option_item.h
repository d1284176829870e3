#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// A small side button of an option row ("edit", "delete").
struct WOptionSubAction {
    QString id;
    QString icon; // the glyph
    QColor iconColor;
    QColor backgroundColor;

    bool operator==(const WOptionSubAction&) const = default;
};

// One row of an option list or menu.
struct WOptionItem {
    QString id;
    QString name; // already translated
    std::optional<QString> description;
    std::optional<QString> icon; // an asset image name or a short text such as a flag emoji
    bool isActive = false;
    std::optional<QColor> iconColor;
    bool hasSubAction = false;
    QList<WOptionSubAction> subActions;

    // Keys "id", "name", "description", "icon", "isActive", "iconColor" (an ARGB integer),
    // "hasSubAction"; a map never carries side buttons. Throws WJsonDecodeError.
    static WOptionItem fromJson(const nlohmann::ordered_json& map);
    // Equal to this row but for `name` (the side buttons are shared, not copied).
    WOptionItem copyWith(const QString& name) const;

    bool operator==(const WOptionItem&) const = default;
};
