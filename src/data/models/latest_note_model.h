#pragma once

#include "data/models/note_model.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>

#include <optional>

// The cached latest notes of one notebook.
struct LatestNoteModel {
    QList<NoteModel> list; // never absent
    std::optional<qint64> id; // the notebook's id

    static LatestNoteModel fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const LatestNoteModel&) const = default;
};
