/*
 * Assembles a tile from the inside out: a text column, then a row with the optional leading and
 * trailing views, then a decorated box, then a tap surface if there is a handler. The work happens
 * once in the base constructor, which also records which form of title and description was used.
 * The themed subclass adds no widgets; it only fills in unset parameters before they reach that
 * constructor.
 */
#include "ui_kit/tiles/w_list_tile.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_default_text_style.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_text.h"

#include <QVBoxLayout>

double WListTile::resolveRadius(const Params& params) { return params.borderRadius.value_or(params.radius); }

WListTile::WListTile(Params params, QWidget* parent)
    : QWidget(parent)
{
    QList<QWidget*> texts;
    // A ready-made view wins over the string: when both are given, the string is not shown.
    if (params.titleView) {
        WTextStyle style = params.titleStyle.value_or(WTextStyle {});
        // The view was built by the caller, so the title style is handed to it as a default text
        // style; an unset style becomes an empty one.
        WDefaultTextStyle::apply(params.titleView, style);
        texts.append(params.titleView);
        m_titlePart = QStringLiteral("view");
    } else if (params.title) {
        texts.append(new WText(*params.title,
            { .style = params.titleStyle, .maxLines = params.titleMaxLines, .overflow = WTextOverflow::ellipsis }));
        m_titlePart = QStringLiteral("text");
    }
    // The same precedence holds here, but a description view is added as it is: descriptionStyle
    // applies to the string form.
    if (params.descriptionView) {
        texts.append(params.descriptionView);
        m_descriptionPart = QStringLiteral("view");
    } else if (params.description) {
        texts.append(new WText(*params.description, { .style = params.descriptionStyle,
            .maxLines = params.descriptionMaxLines, .overflow = WTextOverflow::ellipsis }));
        m_descriptionPart = QStringLiteral("text");
    }
    auto* column = new WColumn(texts,
        { .crossAxisAlignment = WCrossAxisAlignment::start, .mainAxisAlignment = WMainAxisAlignment::center,
            .gap = params.verticalGap });
    QList<QWidget*> row;
    if (params.leading)
        row.append(params.leading);
    // The column takes the width left over, even with no texts in it, which keeps the trailing
    // view at the far edge.
    row.append(wExpanded(column));
    if (params.trailing)
        row.append(params.trailing);
    auto* line = new WRow(row, { .crossAxisAlignment = WCrossAxisAlignment::center,
                                   .mainAxisAlignment = WMainAxisAlignment::center, .gap = params.horizontalGap });
    // The box clips to its rounded corners, so the shadow stays inside the edge.
    auto* box = new WContainer({ .child = line,
        .radius = resolveRadius(params),
        .color = params.backgroundColor,
        .boxShadow = params.boxShadow,
        .borderWidth = params.borderWidth,
        .borderColor = params.borderColor,
        .padding = params.contentPadding });
    QWidget* shown = box;
    m_tappable = bool(params.onTap);
    // The tap surface wraps the finished box, so the press opacity covers background and border as
    // well as the content.
    if (params.onTap)
        shown = new WContainer({ .child = box, .onTap = params.onTap, .pressedOpacity = params.pressedOpacity });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shown);
}

// Works on its own copy and replaces only what the caller left unset.
WListTile::Params TListTile::withDefaults(Params params)
{
    const WTextTheme& text = myTextTheme();
    if (!params.titleStyle)
        params.titleStyle = text.titleLargeMedium();
    if (!params.descriptionStyle)
        params.descriptionStyle = text.mainbodySmall;
    if (!params.boxShadow)
        params.boxShadow = myShadow().dropShadow2;
    // Zero is the field's default and counts as unset: a gap of 0 becomes 12 w, while a gap of 4
    // stays 4.
    if (params.horizontalGap == 0)
        params.horizontalGap = WScreenUtil::instance().w(12);
    if (!params.backgroundColor)
        params.backgroundColor = myColorTheme().neutral9;
    return params;
}

// The defaults must be in place before the base constructor runs, since that is where the
// parameters are turned into widgets.
TListTile::TListTile(Params params, QWidget* parent)
    : WListTile(withDefaults(std::move(params)), parent)
{
}
