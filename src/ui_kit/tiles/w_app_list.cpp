/*
 * Builds a column of tappable app rows once, in the constructor, from the models it is given. Each
 * row sets an icon beside a title and description, and a tap spawns open(), a coroutine that
 * passes the entry's address to the launcher. The finished rows are kept in item order, so entry()
 * can return one by index.
 */
#include "ui_kit/tiles/w_app_list.h"

#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_launch_utils.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/tiles/t_chips.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_text.h"

#include <QVBoxLayout>

// The model is taken by value so that the coroutine's frame holds its own copy across the
// suspension, whatever becomes of the caller's.
QCoro::Task<void> WAppList::open(WAppItemModel item)
{
    // Its failure is "message.cannot_launch_url"; the list leaves it to the caller.
    co_await WLaunchUtils::launchUrl(item.url.value_or(QString()), WLaunchMode::externalApplication);
}

WAppList::WAppList(QList<WAppItemModel> items, std::optional<WTextStyle> titleStyle,
    std::optional<WTextStyle> descriptionStyle, QWidget* parent)
    : QWidget(parent)
    , m_items(std::move(items))
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const double icon = screen.w(44);
    const QMarginsF padding(screen.w(14), screen.h(12), screen.w(14), screen.h(12));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const WAppItemModel item = m_items[i];
        // A divider goes in before an entry, not after it, so three entries get two dividers and
        // none trails the last.
        if (i > 0) {
            auto* divider = new QWidget;
            auto* dividerLayout = new QVBoxLayout(divider);
            dividerLayout->setContentsMargins(int(padding.left()), 0, int(padding.right()), 0);
            dividerLayout->addWidget(new TDivider(std::nullopt, screen.h(1)));
            layout->addWidget(divider);
        }
        // The corner keeps a 12 to 44 proportion to the icon: one scaled to 66 gets a radius of
        // 18.
        auto* picture = new WContainer({ .child = new WImage({ .source = item.icon.value_or(QString()),
                                             .width = icon, .height = icon, .fit = WBoxFit::fitWidth }),
            .size = icon,
            .radius = icon * 12 / 44 });
        auto* texts = new WColumn({ new WText(item.title.value_or(QString()), { .style = titleStyle }),
                                      new WText(item.description.value_or(QString()), { .style = descriptionStyle }) },
            { .crossAxisAlignment = WCrossAxisAlignment::start, .mainAxisAlignment = WMainAxisAlignment::center,
                .gap = screen.h(2) });
        auto* row = new WRow({ picture, wExpanded(texts) }, { .gap = screen.w(14) });
        auto* entry = new WContainer({ .child = row,
            .onTap = [item] { spawn(open(item), QStringLiteral("WAppList.open")); },
            .padding = padding,
            .pressedOpacity = 1 });
        m_entries.append(entry);
        layout->addWidget(entry);
    }
}

// An index outside the built rows gives null.
QWidget* WAppList::entry(int index) const { return index >= 0 && index < m_entries.size() ? m_entries[index] : nullptr; }
