#pragma once

#include "kit/models/w_option_item.h"

#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <initializer_list>

// An option of a fixed id, named by a message key.
struct CatalogOptionRow {
    const char* id;
    QLatin1StringView name;
};

// The option rows, each named by its translated message key.
QList<WOptionItem> catalogOptionRows(std::initializer_list<CatalogOptionRow> rows);
