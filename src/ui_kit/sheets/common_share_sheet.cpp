#include "ui_kit/sheets/common_share_sheet.h"

#include "kit/kit_message_keys.h"
#include "kit/models/w_action_option.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_page_utils.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/tiles/w_list_tile.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>

#include <cmath>
#include <vector>

namespace {

int shareSheetPx(double value)
{
    return int(std::lround(value));
}

// An emoji is drawn as text; anything with a path separator or a dot is an asset.
bool shareSheetIsAsset(const QString& icon)
{
    return icon.contains(QLatin1Char('/')) || icon.endsWith(QLatin1String(".svg"));
}

QWidget* shareSheetIcon(const QString& icon, double size)
{
    QWidget* glyph = nullptr;
    if (shareSheetIsAsset(icon)) {
        glyph = new WSvgPicture({ .path = wAssetPath(icon), .width = size, .height = size });
    } else {
        WTextStyle style = myTextTheme().titleLarge;
        style.fontSize = size * 0.8;
        glyph = new WText(icon, { .style = style });
    }
    const WColor fill = theming(myColorTheme().neutral9, myColorTheme().text.withOpacity(0.1));
    return new WContainer({ .child = glyph, .size = size + 16_w, .radius = 8_r, .color = fill, .center = true });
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
        m_header = params.header(this);
        if (m_header)
            column->addWidget(m_header);
    }
    const double iconSize = params.iconSize.value_or(24_w);
    for (const CommonShareItem& item : params.items) {
        QWidget* more = nullptr;
        if (item.showMore) {
            auto* dots = new WSvgPicture({ .path = wAssetPath(QStringLiteral("svgs/common/ellipsis_vertical.svg")),
                .width = 20_w,
                .height = 20_w,
                .color = myColorTheme().icon.withOpacity(0.4) });
            auto onMore = params.onMore;
            more = new WContainer({ .child = dots, .onTap = [onMore, item] {
                                       if (onMore)
                                           onMore(item);
                                   },
                .size = 32_w, .center = true });
        }
        auto onAction = params.onAction;
        auto* tile = new TListTile({
            .leading = item.icon.isEmpty() ? nullptr : shareSheetIcon(item.icon, iconSize),
            .trailing = more,
            .title = item.title,
            .contentPadding = QMarginsF(10_w, 10_h, 10_w, 10_h),
            .horizontalGap = 12_w,
            .radius = 16_r,
            .onTap = [onAction, item] {
                if (onAction)
                    onAction(item);
            },
        });
        column->addWidget(tile);
        m_tiles.append(tile);
        m_more.append(more);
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
    const QString shown = title.value_or(wTr(Msg::commonShare));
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
