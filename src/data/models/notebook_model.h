#pragma once

#include "kit/models/w_date_time.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <QStringList>

#include <optional>

// A notebook.
struct NotebookModel {
    std::optional<qint64> id; // negative for a notebook kept only on this device
    std::optional<qint64> uid;
    std::optional<qint64> fid; // the folder's stable id
    std::optional<qint64> stat; // pin state, see NotebookModelExtension
    std::optional<QString> title;
    std::optional<QString> tags; // hashtags joined by ","
    std::optional<QString> suggestion; // JSON text of a list of texts
    std::optional<QStringList> suggestion_list;
    std::optional<QString> snippet;
    std::optional<bool> is_local;
    std::optional<qint64> share_stat;
    std::optional<WDateTime> created_time;
    std::optional<WDateTime> updated_time;
    // The hashtags as a list. Read from "tag_list", else from `tags` split at ","; it has no
    // key of its own when encoded (`tags` carries it when there is no stored text).
    std::optional<QStringList> tag_list;

    static NotebookModel fromJson(const nlohmann::ordered_json& map);
    // Keeps nulls.
    nlohmann::ordered_json toJson() const;

    bool operator==(const NotebookModel&) const = default;
};
