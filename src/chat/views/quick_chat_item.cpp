#include "chat/views/quick_chat_item.h"

#include "kit/w_i18n.h"

QuickChatItem QuickChatItem::make(
    const QString& title, std::optional<QString> id, std::optional<QString> value, std::optional<QString> icon)
{
    return { .id = id.value_or(title), .title = title, .value = value.value_or(title), .icon = std::move(icon) };
}

QuickChatList& QuickChatList::instance()
{
    static QuickChatList list;
    return list;
}

QuickChatList::QuickChatList()
{
    for (const char* id : { "explain", "analyze", "compare", "how", "what", "when" }) {
        const QString base = QStringLiteral("data.quick_chat_list.actions.") + QLatin1String(id);
        m_items.append(QuickChatItem::make(
            wTr(base + QStringLiteral(".title")), QString::fromLatin1(id), wTr(base + QStringLiteral(".description"))));
    }
}
