/*
 * Works out a notebook's pin state, display order, share link and request map. The pin has two
 * forms, bit 0x1 of a non-negative stat and a pair of negative codes, so reading and toggling both
 * look at the sign first. Suggestions and tags are kept as a list and as text, and their setters
 * write both sides together, since lazySuggestionList returns a filled list without looking at the
 * text.
 */
#include "data/extensions/notebook_model_extension.h"

#include "data/config/config_provider_extension.h"
#include "kit/crypto/w_crypto_utils.h"
#include "kit/w_json.h"
#include "kit/w_map_utils.h"
#include "kit/w_serialize_utils.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>
#include <vector>

namespace NotebookModelExtension {

namespace {
constexpr qint64 pinnedSample = -7;
constexpr qint64 unpinnedSample = -3;
} // namespace

bool isPinned(const NotebookModel& notebook)
{
    const qint64 stat = notebook.stat.value_or(0);
    // Negative values must not reach the bit test: -7 and -3 both have bit 0x1 set in two's
    // complement, so -3 would read as pinned.
    return stat >= 0 ? (stat & 0x1) != 0 : stat == pinnedSample;
}

qint64 displaySortKey(
    const NotebookModel& notebook, qint64 nowMs, const std::function<bool(const NotebookModel&)>& isTranscribing)
{
    // The boost separates the groups for update times from 0 to nowMs. With nowMs at 100, plain
    // notebooks score 0 to 100, pinned ones 200 to 300, transcribing ones 400 to 500, and those
    // that are both 600 to 700.
    const qint64 boost = 2 * nowMs;
    qint64 key = notebook.updated_time ? notebook.updated_time->millisecondsSinceEpoch() : 0;
    if (isPinned(notebook))
        key += boost;
    if (isTranscribing && isTranscribing(notebook))
        key += 2 * boost;
    return key;
}

QList<NotebookModel> sortForDisplay(
    QList<NotebookModel> list, qint64 nowMs, const std::function<bool(const NotebookModel&)>& isTranscribing)
{
    // Each key is computed once: a notebook's first source is looked up once per sort.
    std::vector<std::pair<qint64, qsizetype>> keyed;
    keyed.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        keyed.emplace_back(displaySortKey(list.at(i), nowMs, isTranscribing), i);
    // Only the keys are compared, highest first, so notebooks with equal keys keep their input
    // order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<NotebookModel> sorted;
    sorted.reserve(list.size());
    // Each index occurs once, so no notebook is moved from twice; the keys were taken before this
    // because a moved-from entry no longer holds its values.
    for (const auto& entry : keyed)
        sorted.append(std::move(list[entry.second]));
    return sorted;
}

qint64 getToggleStat(const NotebookModel& notebook)
{
    const qint64 stat = notebook.stat.value_or(0);
    if (stat >= 0)
        return stat ^ 0x1;
    // Flipping the bit would turn -7 into -8, which is neither code. A negative stat other than -7
    // becomes -7, that is, pinned.
    return stat == pinnedSample ? unpinnedSample : pinnedSample;
}

bool webSharable(const NotebookModel& notebook)
{
    return (notebook.share_stat.value_or(0) & 0x1) != 0;
}

QString getShareId(const NotebookModel& notebook)
{
    return WCryptoUtils::instance().wEncode(notebook.uid.value_or(-1), notebook.id.value_or(-1));
}

QString getShareLink(const NotebookModel& notebook, const QString& linkTemplate)
{
    QString link = linkTemplate;
    link.replace(QStringLiteral("{share_id}"), getShareId(notebook));
    link.replace(QStringLiteral("{uid}"), QString::number(notebook.uid.value_or(-1)));
    link.replace(QStringLiteral("{nid}"), QString::number(notebook.id.value_or(-1)));
    return link;
}

QString getShareLink(const NotebookModel& notebook)
{
    return getShareLink(notebook, ConfigProviderExtension::inForce().notebookShareLinkTemplate());
}

QStringList lazySuggestionList(NotebookModel& notebook)
{
    if (notebook.suggestion_list && !notebook.suggestion_list->isEmpty())
        return *notebook.suggestion_list;
    if (!notebook.suggestion || notebook.suggestion->isEmpty())
        return {};
    QStringList list;
    const std::optional<nlohmann::ordered_json> decoded = WSerializeUtils::tryParse(*notebook.suggestion);
    if (decoded && decoded->is_array()) {
        for (const nlohmann::ordered_json& element : *decoded)
            list.append(WJson::textForm(element));
    }
    // Text that is not a JSON list leaves an empty list here, which counts as not decoded, so the
    // next read parses the text again.
    notebook.suggestion_list = list;
    return list;
}

void setSuggestions(NotebookModel& notebook, const QStringList& suggestions)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const QString& suggestion : suggestions)
        array.push_back(suggestion.toStdString());
    notebook.suggestion_list = suggestions;
    notebook.suggestion = WJson::dumpText(array);
}

void setTagList(NotebookModel& notebook, const QStringList& tags)
{
    notebook.tag_list = tags;
    // No tags are stored as an absent value and not as an empty text; tags a and b become "a,b".
    notebook.tags = tags.isEmpty() ? std::nullopt : std::optional(tags.join(QLatin1Char(',')));
}

nlohmann::ordered_json toRequest(const NotebookModel& notebook)
{
    nlohmann::ordered_json json = notebook.toJson();
    // The suggestions already travel as text in `suggestion`, so the decoded list would only
    // repeat them.
    json.erase("suggestion_list");
    return WMapUtils::clearNull(json);
}

QString roughNoteStorageKey(const NotebookModel& notebook)
{
    // Id 5 gives zub_rough_5, while notebooks without an id share zub_rough_null. Texts stored
    // under the present keys would no longer be found if the prefix changed.
    return QStringLiteral("zub_rough_") + (notebook.id ? QString::number(*notebook.id) : QStringLiteral("null"));
}

} // namespace NotebookModelExtension
