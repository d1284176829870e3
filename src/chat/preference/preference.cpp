#include "chat/preference/preference.h"

#include "data/catalog/app_message_keys.h"
#include "data/catalog/language_data.h"
#include "kit/w_i18n.h"

#include <nlohmann/json.hpp>

namespace {

std::optional<OptionModel> preferenceFindByValue(const QList<OptionModel>& options, const QString& value)
{
    for (const OptionModel& option : options) {
        if (option.value == value)
            return option;
    }
    return std::nullopt;
}

nlohmann::ordered_json preferenceOptionalText(const std::optional<QString>& text)
{
    return text ? nlohmann::ordered_json(text->toStdString()) : nlohmann::ordered_json();
}

} // namespace

nlohmann::ordered_json OptionModel::toJson() const
{
    return nlohmann::ordered_json {
        { "name", preferenceOptionalText(name) },
        { "value", preferenceOptionalText(value) },
        { "icon", preferenceOptionalText(icon) },
        { "payload", preferenceOptionalText(payload) },
    };
}

WOptionItem OptionModelExtension::toOptionItem(const OptionModel& option)
{
    WOptionItem item;
    item.id = option.value.value_or(QString());
    item.name = option.name.value_or(QString());
    item.icon = option.icon;
    return item;
}

bool PreferenceModelExtension::isDefault(const PreferenceModel& preference)
{
    const auto unset = [](const std::optional<QString>& text) { return !text || text->isEmpty(); };
    return unset(preference.language) && unset(preference.instruction) && unset(preference.length)
        && preference.citation != true;
}

Preference& Preference::instance()
{
    static Preference preference;
    return preference;
}

QList<OptionModel> Preference::instructionOptions() const
{
    static const QList<std::pair<const char*, const char*>> presets {
        { "Use bullet points", "use_bullet_points" },
        { "Condense information", "condense_information" },
        { "Use analogies to explain", "use_analogies_to_explain" },
        { "Highlight key phrases", "highlight_key_phrases" },
        { "Simplify complex ideas", "simplify_complex_ideas" },
        { "Use questioning tone", "use_questioning_tone" },
        { "Organize hierarchically", "organize_hierarchically" },
        { "Use simple vocabulary", "use_simple_vocabulary" },
    };
    QList<OptionModel> options;
    for (const auto& [value, key] : presets) {
        options.append({ .name = wTr(QStringLiteral("details.preference.instruction_options.") + QLatin1String(key)),
            .value = QString::fromLatin1(value) });
    }
    return options;
}

QList<OptionModel> Preference::sizeOptions() const
{
    static const QList<std::pair<const char*, QString>> sizes {
        { "short", QStringLiteral("💡") },
        { "medium", QStringLiteral("📚") },
        { "long", QStringLiteral("🏰") },
    };
    QList<OptionModel> options;
    for (const auto& [value, icon] : sizes) {
        options.append({ .name = wTr(QStringLiteral("details.preference.text_length_options.") + QLatin1String(value)),
            .value = QString::fromLatin1(value),
            .icon = icon });
    }
    return options;
}

QList<OptionModel> Preference::customSizeOptions() const
{
    QList<OptionModel> options;
    for (int i = 0; i < kCustomSizeCount; ++i) {
        const int count = i + kFirstCustomSize;
        const QString value = QStringLiteral("less than ") + QString::number(count) + QStringLiteral(" sentences");
        options.append({ .name = wTrCount(Msg::detailsPreferenceTextLengthOptionsLessThan, count),
            .value = value,
            .payload = value });
    }
    return options;
}

std::optional<WOptionItem> Preference::getLanguageOption(const QString& id) const
{
    return LanguageData::instance().getLanguageById(id);
}

std::optional<OptionModel> Preference::getInstruction(const QString& value) const
{
    return preferenceFindByValue(instructionOptions(), value);
}

std::optional<OptionModel> Preference::getSizeOption(const QString& value) const
{
    if (std::optional<OptionModel> standard = preferenceFindByValue(sizeOptions(), value))
        return standard;
    return getCustomSizeOption(value);
}

std::optional<OptionModel> Preference::getCustomSizeOption(const QString& value) const
{
    return preferenceFindByValue(customSizeOptions(), value);
}
