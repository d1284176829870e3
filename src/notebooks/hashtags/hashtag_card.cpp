/*
 * Supplies the pieces the hashtag views share: the card, its limit hint, the chips, the deletion
 * question and the swap of a page's content. Apart from the card these are free functions
 * returning new widgets without a parent, which the caller places in a layout. Chips only report
 * taps through their callback and change no data themselves.
 */
#include "notebooks/hashtags/hashtag_card.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_page_utils.h"
#include "kit/w_i18n.h"
#include "ui_kit/tiles/t_chips.h"
#include "ui_kit/widgets/w_text.h"

#include <QLayout>

HashTagCard::HashTagCard(QWidget* child, QWidget* parent)
    : WContainer(
        {
            .child = child,
            .radius = 16_r,
            .color = myColorTheme().neutral9,
            .boxShadow = myShadow().dropShadow2,
            .padding = QMarginsF(16_w, 16_h, 16_w, 16_h),
        },
        parent)
{
    setObjectName(QStringLiteral("HashTagCard"));
}

QString hashtagsLimitText()
{
    return wTrCount(Msg::pageHashtagsYouCanCreateUpToXHashtags, kMaxHashtags);
}

QWidget* hashtagsLimitHint()
{
    // A copy of the theme's style, so the fainter colour applies to this hint alone.
    WTextStyle style = myTextTheme().mainbodySmall;
    style.color = myColorTheme().text.withOpacity(0.4);
    auto* hint = new WText(hashtagsLimitText(), { .style = style });
    hint->setObjectName(QStringLiteral("limitHint"));
    return hint;
}

QWidget* hashtagChip(const QString& text, std::function<void()> onTap)
{
    auto* chip = new Tag({ .text = text, .icon = QStringLiteral("xmark"), .onTap = std::move(onTap) });
    chip->setObjectName(QStringLiteral("tagChip"));
    // Keeps the full text on the widget, where it can be read back without knowing the chip's
    // type.
    chip->setProperty("tag", text);
    return chip;
}

QWidget* hashtagAddChip(std::function<void()> onTap)
{
    auto* chip = new Tag({ .icon = QStringLiteral("plus"), .onTap = std::move(onTap) });
    chip->setObjectName(QStringLiteral("addChip"));
    return chip;
}

QCoro::Task<bool> confirmHashtagDeletion(QWidget* context)
{
    // Named before awaiting: GCC 12 destroys an aggregate built inside a co_await twice.
    QCoro::Task<bool> asking = WPageUtils::showCenterConfirmDialog(context,
        { .title = wTr(Msg::pageHashtagsDeleteThisTagQuestionMask),
            .description = wTr(Msg::commonActionCannotBeUndone) });
    co_return co_await asking;
}

// `holder` must already have a layout, since the content is exchanged inside it.
void replaceHashtagContent(QWidget* holder, QWidget* content)
{
    WLayoutItems::replace(holder, content, { .hide = true });
}
