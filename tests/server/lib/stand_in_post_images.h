#pragma once

#include "stand_in_store.h"

#include <QByteArray>

namespace testserver {

// A PNG picture of `width` by `height` pixels standing in for a made slide: a gradient tinted by
// `index`, with light stripes, so that neighbouring slides differ.
QByteArray standInSlidePng(int width, int height, int index);

// The pictures of an image post the stand-in has just made (kind 4, or 1 with payload kind 4):
// PNG objects under "posts/<id>/", as many as its options asked for ("count", 1 to 10), shaped by
// its orientation. Their addresses go into the payload's "images"; a post that is no image post,
// or already has pictures, is left as it is.
void standInMakePostImages(StandInStore& store, Json& post);

} // namespace testserver
