#pragma once

#include "data/models/template_model.h"
#include "kit/models/w_option_item.h"
#include "notes/catalog/action_item.h"

#include <QList>
#include <QSet>
#include <QString>

#include <qcorotask.h>

// What the template picker shows, derived from the user's templates and their pins alone.
class TemplateSheetEntries {
public:
    static inline const QString kAll = QStringLiteral("_all");
    static inline const QString kCustomized = QStringLiteral("_customized");
    static inline const QString kEmpty = QStringLiteral("_empty");
    // The type suffix of a user's pinned copy of a built-in template.
    static inline const QString kCopied = QStringLiteral("_copied");
    // The preference of the pinned own templates: {template id: true}.
    static inline const QString kPinnedKey = QStringLiteral("sp_tcp");

    // The catalogue's five categories, then the customised group (section order).
    static QList<WOptionItem> categories();
    // "all", the customised group, then the five categories (chip order).
    static QList<WOptionItem> sortedCategories();

    // The new-template entry, the built-ins (pinned first) and the own
    // templates (pinned first), all of them for "_all", else those of `category`.
    static QList<ActionItem> entries(
        const QList<TemplateModel>& templates, const QSet<QString>& pinned, const QString& category);

    // Grid columns for a window `designWidth` design units wide: one per 250, at least one.
    static int columnCount(double designWidth);

    // The pinned own templates' ids; none when the preference is absent or not a JSON map.
    static QSet<QString> readPinned();
    static QCoro::Task<bool> writePinned(QSet<QString> pinned);
};
