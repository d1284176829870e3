#pragma once

// The cache table stores the kit's cache record.
#include "kit/store/w_cache_model.h"
