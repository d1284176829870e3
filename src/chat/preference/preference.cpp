/*
 * Builds the lists of answer preferences and finds entries in them by value. The values are fixed
 * English texts that are stored and compared, while the labels are translated on each call, so a
 * saved choice is still found after the interface language changes. Each lookup builds its whole
 * list and searches it; a length is sought among the standard sizes first, then among the custom
 * ones.
 */
#include "chat/preference/preference.h"

#include "data/catalog/app_message_keys.h"
#include "data/catalog/language_data.h"
#include "kit/w_i18n.h"

#include <nlohmann/json.hpp>

namespace {

std::optional<OptionModel> preferenceFindByValue(const QList<OptionModel>& options, const QString& value)
{
    for (const OptionModel& option : options) {
        // An option without a value matches no text, not even an empty one, since an unset
        // optional never equals a string. The first match wins.
        if (option.value == value)
            return option;
    }
    return std::nullopt;
}

nlohmann::ordered_json preferenceOptionalText(const std::optional<QString>& text)
{
    // An absent text becomes JSON null, so the key stays in the object; an empty text stays "".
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
    // Empty text counts as unset because choosing the default language stores an empty id.
    const auto unset = [](const std::optional<QString>& text) { return !text || text->isEmpty(); };
    // Compared with true because the flag is optional: absent and false both pass.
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
    // Only the message keys are kept between calls. Storing the result of wTr here would freeze
    // the labels in the language of the first call.
    static const QList<std::pair<const char*, QLatin1StringView>> presets {
        { "Use bullet points", Msg::detailsPreferenceInstructionOptionsUseBulletPoints },
        { "Condense information", Msg::detailsPreferenceInstructionOptionsCondenseInformation },
        { "Use analogies to explain", Msg::detailsPreferenceInstructionOptionsUseAnalogiesToExplain },
        { "Highlight key phrases", Msg::detailsPreferenceInstructionOptionsHighlightKeyPhrases },
        { "Simplify complex ideas", Msg::detailsPreferenceInstructionOptionsSimplifyComplexIdeas },
        { "Use questioning tone", Msg::detailsPreferenceInstructionOptionsUseQuestioningTone },
        { "Organize hierarchically", Msg::detailsPreferenceInstructionOptionsOrganizeHierarchically },
        { "Use simple vocabulary", Msg::detailsPreferenceInstructionOptionsUseSimpleVocabulary },
    };
    QList<OptionModel> options;
    for (const auto& [value, key] : presets)
        options.append({ .name = wTr(key), .value = QString::fromLatin1(value) });
    return options;
}

QList<OptionModel> Preference::sizeOptions() const
{
    struct Size {
        const char* value;
        QLatin1StringView name;
        QString icon;
    };
    // The icon is kept as a QString because the emoji lie outside Latin-1, which the value is
    // decoded from.
    static const QList<Size> sizes {
        { "short", Msg::detailsPreferenceTextLengthOptionsShort, QStringLiteral("💡") },
        { "medium", Msg::detailsPreferenceTextLengthOptionsMedium, QStringLiteral("📚") },
        { "long", Msg::detailsPreferenceTextLengthOptionsLong, QStringLiteral("🏰") },
    };
    QList<OptionModel> options;
    for (const auto& [value, name, icon] : sizes)
        options.append({ .name = wTr(name), .value = QString::fromLatin1(value), .icon = icon });
    return options;
}

QList<OptionModel> Preference::customSizeOptions() const
{
    QList<OptionModel> options;
    for (int i = 0; i < kCustomSizeCount; ++i) {
        // i runs from 0 to 7, so count runs from 3 to 10; the first entry's value is "less than 3
        // sentences".
        const int count = i + kFirstCustomSize;
        const QString value = QStringLiteral("less than ") + QString::number(count) + QStringLiteral(" sentences");
        // The label goes through wTrCount so that its wording can follow the number; value and
        // payload keep the same English text in each language.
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
    // "short" is found here; "less than 5 sentences" falls through to the custom list. An empty or
    // unknown value ends as nullopt, which the sheet shows as no length chosen.
    if (std::optional<OptionModel> standard = preferenceFindByValue(sizeOptions(), value))
        return standard;
    return getCustomSizeOption(value);
}

std::optional<OptionModel> Preference::getCustomSizeOption(const QString& value) const
{
    return preferenceFindByValue(customSizeOptions(), value);
}
