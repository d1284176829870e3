/*
 * Waits for a bottom sheet to close and turns the text it closed with into a JSON object.
 */
#include "outputs/options_sheet.h"

#include "kit/ui/w_navigator_utils.h"

#include <QVariant>

QCoro::Task<std::optional<nlohmann::ordered_json>> showOptionsSheet(QWidget* context, QWidget* sheet)
{
    QCoro::Task<std::optional<QVariant>> closing
        = WNavigatorUtils::showModalBottomSheet(context, sheet, WNavigatorUtils::SheetOptions { .enableDrag = false });
    const std::optional<QVariant> result = co_await std::move(closing);
    if (!result || result->typeId() != QMetaType::QString)
        co_return std::nullopt;
    // With exceptions switched off, malformed text parses to a discarded value, which is not an
    // object and so ends as none below.
    nlohmann::ordered_json map = nlohmann::ordered_json::parse(result->toString().toStdString(), nullptr, false);
    if (!map.is_object())
        co_return std::nullopt;
    co_return map;
}
