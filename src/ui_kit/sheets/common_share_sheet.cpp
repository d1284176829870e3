/*
 * Lays out a list of choices as tiles inside a closable sheet and can run that sheet as an
 * awaitable question. The constructor wires each tile to the caller's callbacks. show() supplies
 * its own callback, which stores the tapped item and pops the sheet; the coroutine resumes once
 * the sheet has closed and returns what was stored.
 */
#include "ui_kit/sheets/common_share_sheet.h"

#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/sheets/t_share_tile.h"

#include <QBoxLayout>
#include <QPointer>

#include <cmath>
#include <memory>

namespace {

int shareSheetPx(double value)
{
    return int(std::lround(value));
}

} // namespace

CommonShareSheet::CommonShareSheet(Params params, QWidget* parent)
    : QWidget(parent)
    , m_title(params.title.value_or(wTr(Msg::commonShare)))
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, shareSheetPx(16_h));
    column->setSpacing(shareSheetPx(12_h));
    if (params.header) {
        // The builder runs while the sheet is still being constructed: the title is set, but there
        // are no tiles and no layout yet. It may return null for no header.
        m_header = params.header(this);
        if (m_header)
            column->addWidget(m_header);
    }
    for (const CommonShareItem& item : params.items) {
        auto onAction = params.onAction;
        auto onMore = params.onMore;
        auto* tile = new TShareTile({
            .item = item,
            .iconSize = params.iconSize,
            .onTap =
                [onAction, item] {
                    if (onAction)
                        onAction(item);
                },
            .onMore =
                [onMore, item] {
                    if (onMore)
                        onMore(item);
                },
        });
        column->addWidget(tile);
        m_tiles.append(tile);
        // Appended even when null, so that m_more and m_tiles share their indexes.
        m_more.append(tile->moreControl());
    }
    if (params.footer)
        column->addWidget(params.footer);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CommonClosableSheet(m_title, content));
}

QCoro::Task<std::optional<CommonShareItem>> CommonShareSheet::show(
    QWidget* context, QList<CommonShareItem> items, std::optional<QString> title)
{
    // Both are shared because the callback is created before the sheet exists and the sheet's
    // tiles hold copies of it.
    auto chosen = std::make_shared<std::optional<CommonShareItem>>();
    auto sheet = std::make_shared<QPointer<CommonShareSheet>>();
    Params params;
    params.title = std::move(title);
    params.items = std::move(items);
    params.onAction = [chosen, sheet](const CommonShareItem& item) {
        // The first tap wins: a second one while the sheet is closing must neither replace the
        // choice nor pop again.
        if (!*sheet || *chosen)
            return;
        *chosen = item;
        WNavigatorUtils::safePop(sheet->data());
    };
    *sheet = new CommonShareSheet(std::move(params));
    WNavigatorUtils::SheetOptions options;
    options.barrierColor = myColorTheme().shareSheetBarrierColor().toQColor();
    QCoro::Task<std::optional<QVariant>> closed
        = WNavigatorUtils::showModalBottomSheet(context, sheet->data(), options);
    // The value the sheet closes with is ignored; `chosen` stays empty unless a tile was tapped.
    co_await std::move(closed);
    co_return *chosen;
}
