/*
 * Builds the quick prompts from a fixed table of ids and message keys, translated when the list is
 * first asked for and shared from then on.
 */
#include "chat/views/quick_chat_item.h"

#include "data/catalog/app_message_keys.h"
#include "kit/w_i18n.h"

QuickChatItem QuickChatItem::make(
    const QString& title, std::optional<QString> id, std::optional<QString> value, std::optional<QString> icon)
{
    // Only nullopt falls back to the title; an empty string that is passed in stays empty.
    return { .id = id.value_or(title), .title = title, .value = value.value_or(title), .icon = std::move(icon) };
}

QuickChatList& QuickChatList::instance()
{
    // Built on the first call, so translations must be ready by then.
    static QuickChatList list;
    return list;
}

QuickChatList::QuickChatList()
{
    struct Action {
        const char* id;
        QLatin1StringView title;
        QLatin1StringView description;
    };
    static constexpr Action actions[] {
        { "explain", Msg::dataQuickChatListActionsExplainTitle, Msg::dataQuickChatListActionsExplainDescription },
        { "analyze", Msg::dataQuickChatListActionsAnalyzeTitle, Msg::dataQuickChatListActionsAnalyzeDescription },
        { "compare", Msg::dataQuickChatListActionsCompareTitle, Msg::dataQuickChatListActionsCompareDescription },
        { "how", Msg::dataQuickChatListActionsHowTitle, Msg::dataQuickChatListActionsHowDescription },
        { "what", Msg::dataQuickChatListActionsWhatTitle, Msg::dataQuickChatListActionsWhatDescription },
        { "when", Msg::dataQuickChatListActionsWhenTitle, Msg::dataQuickChatListActionsWhenDescription },
    };
    // The translated description becomes the item's value, the text meant for the input. Items
    // keep the table's order, and the icon stays unset.
    for (const Action& action : actions)
        m_items.append(QuickChatItem::make(wTr(action.title), QString::fromLatin1(action.id), wTr(action.description)));
}
