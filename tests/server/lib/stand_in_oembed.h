#pragma once

#include "stand_in_types.h"

#include <optional>

namespace testserver {

// The video site's oEmbed endpoint: GET "/oembed?url=<watch link>&format=json" answers the
// details of the video named by the link's "v" (any id), 404 for a link without one.
std::optional<Reply> standInOembed(const LoggedRequest& request);

} // namespace testserver
