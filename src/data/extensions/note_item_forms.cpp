/*
 * Packs quiz, flash-card and to-do items into JSON lists and reads them back. An element's
 * position gives it its meaning, so each writer and its reader must keep the same order. Absent
 * fields are written as null, and the readers treat null and a missing tail alike, so a shorter
 * list still decodes.
 */
#include "data/extensions/note_item_forms.h"

#include "kit/w_json.h"

#include <nlohmann/json.hpp>

namespace {

using WJson::Json;

// Element `index` of a list, or nullptr when the list is shorter or the element is null.
const Json* elementAt(const Json& list, size_t index)
{
    if (index >= list.size() || list[index].is_null())
        return nullptr;
    // The pointer refers into the list itself, so the list must outlive it.
    return &list[index];
}

std::optional<QString> optionalText(const Json& list, size_t index)
{
    const Json* element = elementAt(list, index);
    return element ? std::optional(WJson::toText(*element)) : std::nullopt;
}

Json textOrNull(const std::optional<QString>& text)
{
    return text ? WJson::fromText(*text) : Json(nullptr);
}

} // namespace

namespace QuizModelExtension {

QString toRequest(const QuizModel& item)
{
    Json options = Json::array();
    for (const QString& option : item.options)
        options.push_back(WJson::fromText(option));
    // Absent values still take their slot, which keeps the options at index 2: a question Q
    // without an answer and with options A and B gives ["Q", null, ["A", "B"]].
    const Json list
        = Json::array({ textOrNull(item.question), item.answer ? Json(*item.answer) : Json(nullptr), options });
    return WJson::dumpText(list);
}

QuizModel fromRequest(const QString& text)
{
    const Json list = WJson::parse(text);
    QuizModel item;
    if (!list.is_array())
        return item;
    item.question = optionalText(list, 0);
    if (const Json* answer = elementAt(list, 1))
        item.answer = WJson::toInt(*answer);
    if (const Json* options = elementAt(list, 2)) {
        // This check has to precede the loop, because iterating a JSON object would yield its
        // values as if they were options.
        WJson::requireList(*options);
        for (const Json& option : *options)
            item.options.append(WJson::toText(option));
    }
    return item;
}

} // namespace QuizModelExtension

namespace FlashModelExtension {

QString toRequest(const FlashModel& card)
{
    return WJson::dumpText(Json::array({ textOrNull(card.question), textOrNull(card.answer) }));
}

FlashModel fromRequest(const QString& text)
{
    const Json list = WJson::parse(text);
    FlashModel card;
    if (!list.is_array())
        return card;
    card.question = optionalText(list, 0);
    card.answer = optionalText(list, 1);
    return card;
}

} // namespace FlashModelExtension

namespace TodoModelExtension {

Json toList(const TodoModel& item)
{
    return Json::array({ textOrNull(item.title), item.is_complete ? Json(*item.is_complete) : Json(nullptr) });
}

QString toContent(const TodoModel& item)
{
    return WJson::dumpText(toList(item));
}

TodoModel fromList(const Json& list)
{
    // Unlike the quiz and flash readers, which return an empty item, the to-do reader fails on
    // JSON of another shape.
    WJson::requireList(list);
    TodoModel item;
    item.title = optionalText(list, 0);
    if (const Json* done = elementAt(list, 1))
        item.is_complete = WJson::toBool(*done);
    return item;
}

TodoModel fromContent(const QString& text)
{
    return fromList(WJson::parse(text));
}

} // namespace TodoModelExtension
