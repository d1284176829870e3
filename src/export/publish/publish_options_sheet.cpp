/*
 * Shows a modal sheet with three tiles and hands the tapped tile's id back to the awaiting caller.
 * show() opens the sheet and suspends; a tap closes the route with the id as its result, which
 * resumes show(). The id travels as a QVariant, so show() checks it before returning a string.
 */
#include "export/publish/publish_options_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_route.h"
#include "kit/w_i18n.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/sheets/t_share_tile.h"

#include <QBoxLayout>
#include <QPointer>

#include <cmath>

PublishOptionsSheet::PublishOptionsSheet(QWidget* parent)
    : QWidget(parent)
{
    struct Choice {
        const char* id;
        QLatin1StringView title;
        const char* icon;
    };
    const Choice choices[] = {
        { "slide", Msg::sheetPublishSlideDeck, "images/slide.png" },
        { "podcast", Msg::sheetPublishPodcast, "🔊" },
        { "blog", Msg::sheetPublishBlogPost, "📑" },
    };
    // The tap handlers hold a guarded pointer, so a tap that arrives after the sheet is destroyed
    // does nothing.
    QPointer<PublishOptionsSheet> self(this);
    QList<QWidget*> rows;
    for (const Choice& choice : choices) {
        // The same id names the tile object and becomes the sheet's result, so changing it changes
        // what callers of show() receive.
        const QString id = QString::fromLatin1(choice.id);
        auto* tile
            = new TShareTile({ .item = { .id = id, .title = wTr(choice.title), .icon = QString::fromUtf8(choice.icon) },
                .onTap =
                    [self, id] {
                        if (self)
                            WRoute::close(self, QVariant(id));
                    },
                .radius = 0 });
        tile->setObjectName(id);
        m_tiles.append(tile);
        rows.append(tile);
    }
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, int(std::lround(16_h)));
    column->addWidget(new OptionsSection(rows));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CommonClosableSheet(wTr(Msg::commonGenerate), body));
}

QCoro::Task<std::optional<QString>> PublishOptionsSheet::show(QWidget* context)
{
    QCoro::Task<std::optional<QVariant>> closed
        = WNavigatorUtils::showModalBottomSheet(context, new PublishOptionsSheet);
    const std::optional<QVariant> result = co_await std::move(closed);
    // A dismissal without a result, a value that does not convert to text and an empty text all
    // become nullopt, so callers have one "nothing chosen" case.
    if (!result || !result->canConvert<QString>() || result->toString().isEmpty())
        co_return std::nullopt;
    co_return result->toString();
}
