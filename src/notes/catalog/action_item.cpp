/*
 * Copies a catalogue entry and overwrites what Changes gives; a given false still replaces true,
 * while category and template_ cannot be cleared to none.
 */
#include "notes/catalog/action_item.h"

ActionItem ActionItem::copyWith(const Changes& changes) const
{
    ActionItem copy = *this;
    if (changes.id)
        copy.id = *changes.id;
    if (changes.category)
        copy.category = changes.category;
    if (changes.isCustomized)
        copy.isCustomized = *changes.isCustomized;
    if (changes.isPinned)
        copy.isPinned = *changes.isPinned;
    if (changes.template_)
        copy.template_ = changes.template_;
    return copy;
}
