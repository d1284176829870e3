#pragma once

#include <string_view>

// Link and image targets from outside material: only http, https, mailto and relative targets are
// kept. The scheme is read as a browser reads it (ASCII blanks and control characters inside it
// ignored, any case), after cmark-gfm has already decoded entities.
bool mdIsSafeUrl(std::string_view url);
