/*
 * Builds one card per entry when constructed and keeps the cards and their buttons in two lists
 * with matching indexes. The size constants pass through WScreenUtil's w, h and r, so they are
 * design units rather than pixels. A tap on a card or its button ends in openEntry, which spawns
 * the opening as a coroutine.
 */
#include "account/settings/deny_app_list.h"

#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_widget_extension.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/tiles/w_app_list.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_text.h"

#include <QVBoxLayout>

#include <cmath>

namespace {

void openEntry(const WAppItemModel& item)
{
    // A refused address fails with "message.cannot_launch_url", which goes to the error report.
    spawn(WAppList::open(item), QStringLiteral("DenyAppList.open"));
}

} // namespace

DenyAppList::DenyAppList(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    setObjectName(QStringLiteral("DenyAppList"));
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, int(std::lround(screen.h(kBottomPadding))));
    layout->setSpacing(int(std::lround(screen.h(kRowGap))));
    // buildRow appends the button and this loop the card, so entry i has rows()[i] and
    // buttons()[i]. With no items the widget holds nothing but its bottom padding.
    for (const WAppItemModel& item : m_params.items) {
        QWidget* row = buildRow(item);
        m_rows.append(row);
        layout->addWidget(row);
    }
}

QWidget* DenyAppList::buildRow(const WAppItemModel& item)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const double icon = screen.w(kIconSize);
    // The picture itself is clipped to the curved corners.
    QWidget* image = new WImage(
        { .source = item.icon.value_or(QString()), .width = icon, .height = icon, .fit = WBoxFit::fitWidth });
    // The corner radius is 12/44 of the icon's side, so it grows with the icon: a side of 56 gives
    // about 15.3. The side is a double, so the division keeps its fraction. Image and container
    // get the same radius so that their corners line up.
    auto* picture = new WContainer(
        { .child = WWidgetExtension::withRadius(image, icon * 12 / 44), .size = icon, .radius = icon * 12 / 44 });
    picture->setObjectName(QStringLiteral("DenyAppIcon"));
    // A missing title becomes an empty text, so the column keeps both its children. The
    // description is treated the same way.
    auto* title = new WText(item.title.value_or(QString()),
        { .style = m_params.titleStyle, .maxLines = 1, .overflow = WTextOverflow::ellipsis });
    title->setObjectName(QStringLiteral("DenyAppTitle"));
    auto* description = new WText(item.description.value_or(QString()),
        { .style = m_params.descriptionStyle, .maxLines = 2, .overflow = WTextOverflow::ellipsis });
    description->setObjectName(QStringLiteral("DenyAppDescription"));
    auto* texts = new WColumn({ title, description },
        { .crossAxisAlignment = WCrossAxisAlignment::start,
            .mainAxisAlignment = WMainAxisAlignment::center,
            .gap = screen.h(kTextGap) });

    auto* label = new WText(m_params.buttonLabel, { .style = m_params.buttonStyle, .maxLines = 1 });
    label->setObjectName(QStringLiteral("DenyAppButtonLabel"));
    // Half the height as radius gives round ends: 22 high means a radius of 11. Both go through
    // the same scale and stay in step. The tap keeps its own copy of the entry, because it runs
    // long after the reference passed to buildRow was taken.
    auto* button = new WContainer({
        .child = label,
        .onTap = [item] { openEntry(item); },
        .height = screen.h(kButtonHeight),
        .radius = screen.h(kButtonHeight) / 2,
        .color = m_params.buttonColor,
        .padding = QMarginsF(screen.w(kButtonSidePadding), 0, screen.w(kButtonSidePadding), 0),
        .center = true,
        .pressedOpacity = 0.4,
    });
    button->setObjectName(QStringLiteral("DenyAppButton"));
    m_buttons.append(button);

    const double gap = screen.w(kInnerGap);
    // Only the texts are expanded, so they take the width left by icon and button, and long titles
    // are cut there instead of pushing the button out.
    auto* line = new WRow({ picture, wExpanded(texts), button }, { .gap = gap });
    const double padding = screen.w(kPadding);
    // The card keeps full opacity when pressed, while its button fades to 0.4.
    auto* row = new WContainer({
        .child = line,
        .onTap = [item] { openEntry(item); },
        .radius = screen.r(kRadius),
        .color = m_params.background,
        .padding = QMarginsF(padding, padding, padding, padding),
        .pressedOpacity = 1,
    });
    row->setObjectName(QStringLiteral("DenyAppRow"));
    return row;
}
