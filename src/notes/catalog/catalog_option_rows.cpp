#include "notes/catalog/catalog_option_rows.h"

#include "kit/w_i18n.h"

QList<WOptionItem> catalogOptionRows(const QString& keyPrefix, std::initializer_list<const char*> ids)
{
    QList<WOptionItem> rows;
    for (const char* id : ids) {
        WOptionItem row;
        row.id = QLatin1String(id);
        row.name = wTr(keyPrefix + row.id);
        rows.append(row);
    }
    return rows;
}
