#pragma once

#include "data/models/chat_record_model.h"
#include "kit/models/w_option_item.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>

#include <optional>

// One choice of the answer-preference catalogue. `value` is what the server receives and is
// never translated; `name` is the translated label.
struct OptionModel {
    std::optional<QString> name {};
    std::optional<QString> value {};
    std::optional<QString> icon {}; // an emoji
    std::optional<QString> payload {};

    // {"name", "value", "icon", "payload"}.
    nlohmann::ordered_json toJson() const;
    bool operator==(const OptionModel&) const = default;
};

namespace OptionModelExtension {
// id = value, name = name (empty texts when none), icon = icon, not active, no side actions.
WOptionItem toOptionItem(const OptionModel& option);
} // namespace OptionModelExtension

namespace PreferenceModelExtension {
// No language, length or instruction (absent or empty) and citation not on.
bool isDefault(const PreferenceModel& preference);
} // namespace PreferenceModelExtension

// The answer-preference catalogue. Holds nothing: every list is built anew in the interface
// language in force.
class Preference {
public:
    static Preference& instance();

    QList<OptionModel> instructionOptions() const;
    QList<OptionModel> sizeOptions() const;
    // "less than N sentences" for N = 3 … 10.
    QList<OptionModel> customSizeOptions() const;

    // The entry of the languages with the default first; the empty id is the default entry.
    std::optional<WOptionItem> getLanguageOption(const QString& id) const;
    std::optional<OptionModel> getInstruction(const QString& value) const;
    // A standard length, else a custom one.
    std::optional<OptionModel> getSizeOption(const QString& value) const;
    std::optional<OptionModel> getCustomSizeOption(const QString& value) const;

    static constexpr int kFirstCustomSize = 3;
    static constexpr int kCustomSizeCount = 8;
};
