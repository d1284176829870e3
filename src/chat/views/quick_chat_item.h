#pragma once

#include <QList>
#include <QString>

#include <optional>

// One quick-prompt chip: a translated title and the text it puts into the chat input.
struct QuickChatItem {
    QString id;
    QString title;
    QString value;
    std::optional<QString> icon; // a symbol or an asset path

    // `id` and `value` default to the title.
    static QuickChatItem make(const QString& title, std::optional<QString> id = std::nullopt,
        std::optional<QString> value = std::nullopt, std::optional<QString> icon = std::nullopt);
    bool operator==(const QuickChatItem&) const = default;
};

// The notebook chat's quick prompts, built once in the interface language of their first use and
// kept for the rest of the run.
class QuickChatList {
public:
    static QuickChatList& instance();
    const QList<QuickChatItem>& items() const { return m_items; }

private:
    QuickChatList();
    QList<QuickChatItem> m_items;
};
