#pragma once

#include "stand_in_store.h"
#include "stand_in_types.h"

#include <optional>

namespace testserver {

// The web pages of the publishing space, as the app's links name them (a "from" query is
// ignored):
// - GET "/p/<slug>": the space of the profile with that slug, its title, bio and published posts;
// - GET "/p/<slug>/<share id>": one post of that space;
// - GET "/publish-private/manage/<share id>": the owner's manage page of a post.
// The share id carries the post's owner and id, each id's hexadecimal digits mixed with as many
// pseudo-random ones. An unknown slug, a post that is gone or another owner's post is a 404 page.
std::optional<Reply> standInPostPage(StandInStore& store, const LoggedRequest& request);

} // namespace testserver
