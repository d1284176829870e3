/*
 * Derives the picker's entries from the catalogue, the user's templates and the ids of the pinned
 * ones, and stores those ids as a JSON object in the preferences. A user template whose type ends
 * in the copied suffix marks a built-in as pinned, so the two merge into one entry. The user's
 * other templates get their pin from the id set instead. Nothing is cached here, so a change of
 * templates or pins shows only after `entries` is called again.
 */
#include "notes/templates/template_sheet_entries.h"

#include "data/catalog/app_message_keys.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_i18n.h"
#include "notes/catalog/template_list.h"

#include <nlohmann/json.hpp>

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

WOptionItem templateEntriesOption(const QString& id, QLatin1StringView key)
{
    WOptionItem row;
    row.id = id;
    row.name = wTr(key);
    return row;
}

bool templateEntriesIsCopy(const TemplateModel& template_)
{
    return template_.type && template_.type->endsWith(TemplateSheetEntries::kCopied);
}

} // namespace

QList<WOptionItem> TemplateSheetEntries::categories()
{
    QList<WOptionItem> rows = TemplateList::instance().categories();
    rows.append(templateEntriesOption(kCustomized, Msg::sheetTemplateCustomize));
    return rows;
}

QList<WOptionItem> TemplateSheetEntries::sortedCategories()
{
    QList<WOptionItem> rows { templateEntriesOption(kAll, Msg::commonAll),
        templateEntriesOption(kCustomized, Msg::sheetTemplateCustomize) };
    rows.append(TemplateList::instance().categories());
    return rows;
}

QList<ActionItem> TemplateSheetEntries::entries(
    const QList<TemplateModel>& templates, const QSet<QString>& pinned, const QString& category)
{
    // The pinned copies by the type they copy; of two with one type the later wins.
    QHash<QString, TemplateModel> copies;
    for (const TemplateModel& template_ : templates) {
        if (!templateEntriesIsCopy(template_))
            continue;
        // Chopping a local copy leaves the caller's template with its suffix. A type "abc_copied"
        // loses seven characters and is filed under "abc", the id its built-in is looked up by.
        TemplateModel copy = template_;
        copy.type->chop(kCopied.size());
        copies.insert(*copy.type, copy);
    }

    QList<ActionItem> pinnedBuiltIns;
    QList<ActionItem> otherBuiltIns;
    for (const ActionItem& item : TemplateList::instance().list()) {
        if (item.isHidden)
            continue;
        const auto copy = copies.constFind(item.id);
        const bool isPinned = copy != copies.constEnd();
        TemplateModel template_;
        if (isPinned) {
            // The entry carries the user's saved copy instead of the catalogue's text; its type is
            // already cut back to the built-in's id.
            template_ = *copy;
        } else {
            template_.title = item.title;
            template_.content = item.prompt;
            template_.type = item.id;
        }
        (isPinned ? pinnedBuiltIns : otherBuiltIns)
            .append(item.copyWith({ .isPinned = isPinned, .template_ = template_ }));
    }

    ActionItem newTemplate;
    newTemplate.id = kEmpty;
    newTemplate.title = wTr(Msg::sheetTemplateNewTemplate);
    newTemplate.prompt = wTr(Msg::sheetTemplateNewTemplateDesc);
    newTemplate.icon = QStringLiteral("\u2795");
    newTemplate.category = kCustomized;
    newTemplate.isEditable = true;

    QList<ActionItem> list { newTemplate };
    list.append(pinnedBuiltIns);
    list.append(otherBuiltIns);

    QList<ActionItem> otherOwn;
    for (const TemplateModel& template_ : templates) {
        // Copies were matched to built-ins above, so one whose built-in is hidden or absent from
        // the catalogue gets no entry.
        if (templateEntriesIsCopy(template_))
            continue;
        ActionItem item = TemplateModelExtension::toActionItem(template_);
        // A template without an id counts as not pinned; id 42 is looked up as the text "42".
        const bool isPinned = template_.id && pinned.contains(QString::number(*template_.id));
        item = item.copyWith({ .category = kCustomized, .isPinned = isPinned, .template_ = template_ });
        (isPinned ? list : otherOwn).append(item);
    }
    list.append(otherOwn);

    if (category == kAll)
        return list;
    QList<ActionItem> shown;
    std::copy_if(list.begin(), list.end(), std::back_inserter(shown),
        [&category](const ActionItem& item) { return item.category == category; });
    return shown;
}

int TemplateSheetEntries::columnCount(double designWidth)
{
    // 749 units give 2 columns; 200 give 0, which is raised to 1.
    return std::max(1, int(std::floor(designWidth / 250)));
}

QSet<QString> TemplateSheetEntries::readPinned()
{
    QSet<QString> pinned;
    // Only the keys count: an id stored with the value false is still read as pinned.
    if (const std::optional<nlohmann::ordered_json> map = WStorageUtils::getMap(kPinnedKey)) {
        for (auto it = map->begin(); it != map->end(); ++it)
            pinned.insert(QString::fromStdString(it.key()));
    }
    return pinned;
}

QCoro::Task<bool> TemplateSheetEntries::writePinned(QSet<QString> pinned)
{
    QStringList ids(pinned.begin(), pinned.end());
    // A set has no fixed order, so sorting gives equal sets equal JSON. The order is that of text,
    // with "10" before "9".
    ids.sort();
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    for (const QString& id : ids)
        map[id.toStdString()] = true;
    co_return co_await WStorageUtils::putMap(kPinnedKey, map);
}
