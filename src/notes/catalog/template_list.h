#pragma once

#include "kit/models/w_option_item.h"
#include "notes/catalog/action_item.h"

#include <QHash>
#include <QList>

#include <optional>

// The built-in template catalogue: 52 entries in five categories.
class TemplateList {
public:
    static TemplateList& instance();

    // The fixed study entries without a prompt, built once.
    const ActionItem& quizItem() const { return m_quizItem; }
    const ActionItem& flashItem() const { return m_flashItem; }
    const ActionItem& todoItem() const { return m_todoItem; }

    // A new list on every call, texts translated now.
    QList<ActionItem> list() const;
    // "meeting", "study", "interview", "research", "creation".
    QList<WOptionItem> categories() const;
    // The built-in entry of a template type ("_copied" marks a pinned copy): the exact id, else
    // the first entry whose id is a prefix of the type; none otherwise.
    std::optional<ActionItem> getActionItem(const QString& type) const;
    // A user-template entry whose template is a quiz, flash-card or to-do one becomes that
    // built-in action; any other entry, or any entry with no template store mounted, is kept.
    ActionItem mapAction(const ActionItem& item) const;

private:
    TemplateList();

    ActionItem m_quizItem;
    ActionItem m_flashItem;
    ActionItem m_todoItem;
    mutable std::optional<QHash<QString, ActionItem>> m_idToActionItem;
    // The language the memo was made in: its texts are translated.
    mutable QString m_memoLocale;
};

namespace TemplateModelExtension {
// The catalogue entry of one of the user's templates.
ActionItem toActionItem(const TemplateModel& template_);
} // namespace TemplateModelExtension
