#pragma once

#include "kit/models/w_date_time.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

// A folder that groups notebooks; one row of "w_folder" (JSON keys are the column names).
struct FolderModel {
    std::optional<qint64> id; // local row id (the server's id in a server answer)
    std::optional<qint64> rid; // server id, absent until created there
    std::optional<qint64> fid; // stable folder id that notebooks refer to
    std::optional<qint64> uid; // negated while a local deletion waits for the server
    std::optional<QString> name;
    std::optional<qint64> ack; // 1: a change waits to be sent; anything else: synchronised
    std::optional<WDateTime> created_time;
    std::optional<WDateTime> updated_time;

    static FolderModel fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const FolderModel&) const = default;
};
