#pragma once

#include "stand_in_store.h"
#include "stand_in_types.h"

#include <optional>

namespace testserver {

// The web page of a shared note: GET "/notes/<share id>/<kind>?note_id=<note share id>", the link
// the app shares. The share id is the notebook's (owner and id), the note share id the note's: each
// id's hexadecimal digits mixed with as many pseudo-random ones, all of which must be right
// (stand_in_share_ids.h). A note of that notebook whose
// share_stat has bit 1 set shows its title and text; any other unsigned read under "/notes/" is a
// 404 page.
std::optional<Reply> standInNotePage(StandInStore& store, const LoggedRequest& request);

} // namespace testserver
