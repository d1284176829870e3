#pragma once

#include "kit/models/w_option_item.h"

#include <QList>
#include <QString>

#include <initializer_list>

// Option rows of fixed ids, each named by the translated message keyPrefix + id.
QList<WOptionItem> catalogOptionRows(const QString& keyPrefix, std::initializer_list<const char*> ids);
