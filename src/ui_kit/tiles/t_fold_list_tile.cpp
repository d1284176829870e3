/*
 * Builds a folder row around a `TListTile`, with its colours taken once from the selected state.
 * An editable row gets two routes to the same actions: a popup menu as the tile's trailing view
 * and a context menu wrapped around the whole tile. Both report through one shared handler, so the
 * caller receives the same ids from either. Selection and texts are read only during construction;
 * a change needs a new row.
 */
#include "ui_kit/tiles/t_fold_list_tile.h"

#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/theme/w_theme_parts.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/w_context_menu.h"
#include "ui_kit/controls/w_image_views.h"
#include "ui_kit/controls/w_popup_menu.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/tiles/w_list_tile.h"

#include <QBoxLayout>

TFoldListTile::Look TFoldListTile::resolveLook(bool selected)
{
    const WColorTheme& c = myColorTheme();
    const bool light = isLightMode();
    if (selected)
        return { .background = c.text.withOpacity(light ? 0.05 : 0.2), .border = c.text.withOpacity(0.1) };
    // The unselected outline is transparent rather than absent. Its width stays the same in both
    // states, so selecting a row does not shift its content.
    return { .background = light ? c.sheet : c.text.withOpacity(0.1), .border = WColors::transparent };
}

TFoldListTile::TFoldListTile(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    setObjectName(QStringLiteral("TFoldListTile"));
    // From here on `m_params` must be read, because `params` has been moved from.
    const Look look = resolveLook(m_params.selected);
    const WColorTheme& c = myColorTheme();
    // Holds its own copy of the callback instead of `this`, and does nothing when the callback is
    // empty. The divider is an item with an id like the others, so that id is filtered out before
    // it can reach the caller as an action.
    const auto onAction = [callback = m_params.onAction](const QString& id) {
        if (callback && id != WPopupMenuItem::kDividerId)
            callback(id);
    };

    // On a row that is not editable `m_more` stays null, and the tile below is given that null as
    // its trailing view.
    if (m_params.editable) {
        m_more = new WPopupMenu({
            .items = QList<WPopupMenuItem> {
                WPopupMenuItem::make(QStringLiteral("edit"), wTr(Msg::commonEdit)),
                WPopupMenuItem::divider(),
                [] {
                    // The item is made in a lambda because the destructive flag is set after
                    // `make`, which the initializer list has no room for.
                    WPopupMenuItem item = WPopupMenuItem::make(QStringLiteral("delete"), wTr(Msg::commonDelete));
                    item.isDestructive = true;
                    return item;
                }(),
            },
            .onChanged = onAction,
            .child = new WSvgPicture({ .path = wAssetPath(QStringLiteral("svgs/common/ellipsis_vertical.svg")),
                .width = 24_w,
                .height = 24_w,
                .color = c.text.withOpacity(0.2) }),
        });
        m_more->setObjectName(QStringLiteral("more"));
    }

    WTextStyle subtitleStyle = myTextTheme().mainbodySmall;
    subtitleStyle.color = c.text.withOpacity(0.4);
    m_tile = new TListTile({
        .leading = new WAvatar(m_params.avatar, 8_r, c.text.withOpacity(0.05)),
        .trailing = m_more,
        .title = m_params.title,
        .description = m_params.subtitle,
        .descriptionStyle = subtitleStyle,
        .titleMaxLines = 1,
        .descriptionMaxLines = 1,
        .backgroundColor = look.background,
        .borderWidth = 1.5_w,
        .borderColor = look.border,
        .boxShadow = myShadow().card(),
        .radius = 16_r,
        .onTap = m_params.onTap,
    });

    QWidget* content = m_tile;
    if (m_params.editable) {
        // The ids must match those of the popup menu above, since the caller cannot tell which
        // menu was used. The menu takes the tile as its content, so the layout below must hold the
        // menu and not the tile.
        m_menu = new WContextMenu(
            { { QStringLiteral("edit"), wTr(Msg::commonEdit), QStringLiteral("pencil") },
                { QStringLiteral("delete"), wTr(Msg::commonDelete), QStringLiteral("trash"), true } },
            onAction, m_tile);
        content = m_menu;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}
