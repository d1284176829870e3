#include "kit/w_message_format.h"

#include <QRegularExpression>

#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/messagepattern.h>
#include <unicode/msgfmt.h>
#include <unicode/plurrule.h>

#include <memory>
#include <vector>

namespace {

icu::UnicodeString toIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::Locale icuLocale(const WLocale& locale)
{
    // "zh-Hant" carries its script in the region field; the language tag puts it where ICU reads it.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale parsed = icu::Locale::forLanguageTag(locale.toLanguageTag().toStdString(), status);
    return U_SUCCESS(status) ? parsed : icu::Locale(locale.languageCode.toStdString().c_str());
}

std::unique_ptr<icu::PluralRules> rulesFor(const WLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icuLocale(locale), status));
    return U_SUCCESS(status) ? std::move(rules) : nullptr;
}

} // namespace

std::optional<QString> WMessageFormat::format(
    const QString& pattern, const WLocale& locale, qint64 count, const QMap<QString, QString>& namedArgs)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::MessageFormat formatter(toIcu(pattern), icuLocale(locale), status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::vector<icu::UnicodeString> names { icu::UnicodeString(u"count") };
    std::vector<icu::Formattable> values { icu::Formattable(int64_t(count)) };
    for (auto it = namedArgs.begin(); it != namedArgs.end(); ++it) {
        if (it.key() == QLatin1String("count"))
            continue;
        names.push_back(toIcu(it.key()));
        values.push_back(icu::Formattable(toIcu(it.value())));
    }
    icu::UnicodeString out;
    formatter.format(names.data(), values.data(), int32_t(names.size()), out, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return fromIcu(out);
}

bool WMessageFormat::hasPlural(const QString& text)
{
    static const QRegularExpression plural(QStringLiteral(R"(\{\s*\w+\s*,\s*plural\s*,)"));
    return plural.match(text).hasMatch();
}

QStringList WMessageFormat::pluralCategories(const WLocale& locale)
{
    QStringList categories;
    const std::unique_ptr<icu::PluralRules> rules = rulesFor(locale);
    if (!rules)
        return categories;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::StringEnumeration> keywords(rules->getKeywords(status));
    if (U_FAILURE(status) || !keywords)
        return categories;
    while (const icu::UnicodeString* keyword = keywords->snext(status)) {
        if (U_FAILURE(status))
            break;
        categories.append(fromIcu(*keyword));
    }
    return categories;
}

QList<qint64> WMessageFormat::pluralSamples(const WLocale& locale, const QString& category)
{
    QList<qint64> samples;
    const std::unique_ptr<icu::PluralRules> rules = rulesFor(locale);
    if (!rules)
        return samples;
    UErrorCode status = U_ZERO_ERROR;
    double found[16];
    const int32_t count = rules->getSamples(toIcu(category), found, 16, status);
    for (int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
        if (found[i] == double(qint64(found[i])))
            samples.append(qint64(found[i]));
    }
    return samples;
}

std::optional<QList<WMessageFormat::PluralArgument>> WMessageFormat::pluralArguments(const QString& pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::MessagePattern parsed(toIcu(pattern), nullptr, status);
    if (U_FAILURE(status))
        return std::nullopt;
    QList<PluralArgument> arguments;
    // Open plural arguments by the index of their entry in `arguments`, innermost last.
    QList<qsizetype> open;
    QList<bool> openIsPlural;
    for (int32_t i = 0; i < parsed.countParts(); ++i) {
        const icu::MessagePattern::Part& part = parsed.getPart(i);
        switch (part.getType()) {
        case UMSGPAT_PART_TYPE_ARG_START: {
            const bool plural = part.getArgType() == UMSGPAT_ARG_TYPE_PLURAL;
            openIsPlural.append(plural);
            if (plural) {
                const icu::MessagePattern::Part& name = parsed.getPart(i + 1);
                arguments.append({ fromIcu(parsed.getSubstring(name)), {} });
                open.append(arguments.size() - 1);
            }
            break;
        }
        case UMSGPAT_PART_TYPE_ARG_LIMIT:
            if (!openIsPlural.isEmpty() && openIsPlural.takeLast())
                open.removeLast();
            break;
        case UMSGPAT_PART_TYPE_ARG_SELECTOR:
            if (!open.isEmpty() && openIsPlural.last())
                arguments[open.last()].selectors.append(fromIcu(parsed.getSubstring(part)));
            break;
        default:
            break;
        }
    }
    return arguments;
}
