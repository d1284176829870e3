#include "notebooks/hashtags/hashtag_card.h"

#include "kit/w_i18n.h"
#include "ui_kit/theme/w_theme_context.h"
#include "ui_kit/tiles/t_chips.h"
#include "ui_kit/w_screen_util.h"
#include "ui_kit/widgets/w_text.h"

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
    return trNamedX(QStringLiteral("page.hashtags.you_can_create_up_to_x_hashtags"), QString::number(kMaxHashtags));
}

QWidget* hashtagsLimitHint()
{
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
    chip->setProperty("tag", text);
    return chip;
}

QWidget* hashtagAddChip(std::function<void()> onTap)
{
    auto* chip = new Tag({ .icon = QStringLiteral("plus"), .onTap = std::move(onTap) });
    chip->setObjectName(QStringLiteral("addChip"));
    return chip;
}
