#include "ui_kit/sheets/common_share_sheet.h"

#include "kit/models/w_action_option.h"
#include "kit/ui/w_page_utils.h"
#include "kit/w_i18n.h"

#include <vector>

QCoro::Task<std::optional<CommonShareItem>> CommonShareSheet::show(
    QWidget* context, QList<CommonShareItem> items, std::optional<QString> title)
{
    std::vector<WActionOption> options;
    options.reserve(items.size());
    for (const CommonShareItem& item : items) {
        WActionOption option;
        // The position, not the id: two choices may share an id and still be told apart.
        option.key = QString::number(options.size());
        option.label = item.title;
        if (!item.icon.isEmpty())
            option.icon = item.icon;
        options.push_back(std::move(option));
    }
    const QString shown = title.value_or(wTr(QStringLiteral("common.share")));
    QCoro::Task<std::optional<WActionOption>> asking
        = WPageUtils::showModalActionSheet(context, std::move(options), true, shown);
    const std::optional<WActionOption> chosen = co_await asking;
    if (!chosen)
        co_return std::nullopt;
    bool ok = false;
    const qsizetype index = chosen->key.toLongLong(&ok);
    if (!ok || index < 0 || index >= items.size())
        co_return std::nullopt;
    co_return items.at(index);
}
