/*
 * Turns pairs of fixed id and message key into options, in the given order, translating each name
 * at the call.
 */
#include "notes/catalog/catalog_option_rows.h"

#include "kit/w_i18n.h"

QList<WOptionItem> catalogOptionRows(std::initializer_list<CatalogOptionRow> rows)
{
    QList<WOptionItem> options;
    for (const CatalogOptionRow& row : rows) {
        WOptionItem option;
        option.id = QLatin1String(row.id);
        option.name = wTr(row.name);
        options.append(option);
    }
    return options;
}
