#pragma once

#include "data/models/note_model.h"
#include "kit/net/rest_apis.h"

// The notes of a notebook on the server.
class NoteApis : public RestApis<NoteApis, NoteModel> {
public:
    static QString endpoint() { return QStringLiteral("/zub_notes"); }
    static NoteModel fromJson(const Json& map);

    // POST "/zub_rough_notes" {type, nid, rough_notes}; the answer as a map.
    static QCoro::Task<Json> createRoughNotes(Json map);
};
