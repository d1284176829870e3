#pragma once

#include "kit/models/w_option_item.h"

// A row of a built-in option catalogue is the kit's option row; catalogues set its id, translated
// name and icon.
using CatalogOption = WOptionItem;
