#pragma once

#include "data/models/template_model.h"

#include <QString>

#include <optional>

// One note kind the user can ask for: a built-in template, a quick action or one of the user's
// own templates. Texts are translated when the entry is built.
struct ActionItem {
    // The note type; a user template's id in decimal; "_empty" for the new-template entry.
    QString id;
    QString title;
    // A built-in template's prompt, a user template's content, or a quick action's description.
    QString prompt;
    std::optional<QString> description;
    std::optional<QString> category;
    // An emoji, an asset image ("images/...") or a vector image ("....svg").
    QString icon;
    bool isCustomized = false;
    bool isHidden = false;
    bool isEditable = false;
    bool isPinned = false;
    std::optional<TemplateModel> template_;

    struct Changes {
        std::optional<QString> id {};
        std::optional<QString> category {};
        std::optional<bool> isCustomized {};
        std::optional<bool> isPinned {};
        std::optional<TemplateModel> template_ {};
    };
    // Each given field replaces this entry's; a missing one keeps it.
    ActionItem copyWith(const Changes& changes) const;

    // The special kinds the create-note pipeline tells apart, by id.
    bool isBrainrot() const { return id == QLatin1String("brainrot"); }
    bool isPodcast() const { return id == QLatin1String("podcast"); }
    bool isQuiz() const { return id == QLatin1String("quiz"); }
    bool isFlash() const { return id == QLatin1String("flash"); }
    bool isTodo() const { return id == QLatin1String("todo"); }
    // The note type sent to the server: "custom_" + id for a user template.
    QString requestId() const { return isCustomized ? QStringLiteral("custom_") + id : id; }

    bool operator==(const ActionItem&) const = default;
};
