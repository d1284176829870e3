#include "data/extensions/note_model_extension.h"

#include "data/extensions/note_item_forms.h"
#include "data/extensions/note_stat.h"
#include "kit/w_json.h"
#include "kit/w_logger.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

namespace NoteModelExtension {

namespace {

using WJson::Json;

bool hasBit(const NoteModel& note, qint64 bit)
{
    return (note.stat.value_or(0) & bit) != 0;
}

// The item list held with the note, else the items decoded from `content` (a JSON list of
// packed texts), kept on success.
template <class Item, class Decode>
QList<Item> lazyItems(QList<Item>& held, const std::optional<QString>& content, Decode decode)
{
    if (!held.isEmpty())
        return held;
    if (!content || content->isEmpty())
        return {};
    try {
        const Json list = WJson::parse(*content);
        WJson::requireList(list);
        QList<Item> items;
        for (const Json& element : list)
            items.append(decode(WJson::toText(element)));
        held = items;
        return items;
    } catch (const WJsonDecodeError& error) {
        WLogger::dev(QStringLiteral("NoteModelExtension Error parsing lazy list: ") + error.message);
        return {};
    }
}

template <class Payload>
std::optional<Payload> lazyPayload(std::optional<Payload>& held, const std::optional<QString>& content)
{
    if (held)
        return held;
    if (!content || content->isEmpty())
        return std::nullopt;
    try {
        held = Payload::fromRawJson(*content);
        return held;
    } catch (const WJsonDecodeError&) {
        return std::nullopt;
    }
}

template <class Item> Json packedList(const QList<Item>& items, QString (*pack)(const Item&))
{
    Json list = Json::array();
    for (const Item& item : items)
        list.push_back(WJson::fromText(pack(item)));
    return list;
}

QString collapseAndCut(const QString& answer, int limit)
{
    static const QRegularExpression spaces(QStringLiteral(" +"));
    QString text = answer;
    text.replace(spaces, QStringLiteral(" "));
    return text.left(limit);
}

Json textNotePayload(NoteModel& note, int maxAnswerLength)
{
    Output output = lazyData(note);
    if (output.answer && !output.answer->isEmpty() && output.answer->size() >= maxAnswerLength) {
        output.answer = collapseAndCut(*output.answer, maxAnswerLength);
        note.data = output;
    }
    Json payload = output.toJson();
    if (output.citations.isEmpty())
        payload.erase("citations");
    return payload;
}

} // namespace

bool isQuiz(const NoteModel& note)
{
    return hasBit(note, NoteStat::quiz);
}
bool isFlash(const NoteModel& note)
{
    return hasBit(note, NoteStat::flash);
}
bool isTodo(const NoteModel& note)
{
    return hasBit(note, NoteStat::todo);
}
bool isPodcast(const NoteModel& note)
{
    return hasBit(note, NoteStat::podcast);
}
bool isMindmap(const NoteModel& note)
{
    return hasBit(note, NoteStat::mindmap);
}
bool isBrainrot(const NoteModel& note)
{
    return hasBit(note, NoteStat::brainrot);
}
bool isChart(const NoteModel& note)
{
    return hasBit(note, NoteStat::chart);
}

Output lazyData(NoteModel& note)
{
    if (note.data)
        return *note.data;
    if (!note.content)
        return {};
    try {
        note.data = Output::fromJson(WJson::parse(*note.content));
        return *note.data;
    } catch (const WJsonDecodeError& error) {
        WLogger::dev(QStringLiteral("NoteModelExtension Error parsing lazy data: ") + error.message);
        return {};
    }
}

QList<QuizModel> lazyQuizList(NoteModel& note)
{
    return lazyItems(note.quiz_list, note.content, QuizModelExtension::fromRequest);
}

QList<FlashModel> lazyFlashList(NoteModel& note)
{
    return lazyItems(note.flash_list, note.content, FlashModelExtension::fromRequest);
}

QList<TodoModel> lazyTodoList(NoteModel& note)
{
    return lazyItems(note.todo_list, note.content, TodoModelExtension::fromContent);
}

std::optional<PodcastModel> lazyPodcast(NoteModel& note)
{
    return lazyPayload(note.podcast, note.content);
}
std::optional<BrainrotModel> lazyBrainrot(NoteModel& note)
{
    return lazyPayload(note.brainrot, note.content);
}
std::optional<MindmapModel> lazyMindmap(NoteModel& note)
{
    return lazyPayload(note.mindmap, note.content);
}

Json toRequest(NoteModel& note, int maxAnswerLength)
{
    Json map = note.toJson();
    Json payload;
    if (isQuiz(note)) {
        payload = packedList(lazyQuizList(note), QuizModelExtension::toRequest);
    } else if (isFlash(note)) {
        payload = packedList(lazyFlashList(note), FlashModelExtension::toRequest);
    } else if (isTodo(note)) {
        payload = packedList(lazyTodoList(note), TodoModelExtension::toContent);
    } else if (isPodcast(note)) {
        const auto podcast = lazyPodcast(note);
        payload = podcast ? podcast->toJson() : Json(nullptr);
    } else if (isBrainrot(note)) {
        const auto brainrot = lazyBrainrot(note);
        payload = brainrot ? brainrot->toJson() : Json(nullptr);
    } else if (isMindmap(note) || isChart(note)) {
        const auto mindmap = lazyMindmap(note);
        payload = mindmap ? mindmap->toJson() : Json(nullptr);
    } else {
        payload = textNotePayload(note, maxAnswerLength);
    }
    map["content"] = WJson::dump(payload);
    for (const char* key : { "quiz_list", "flash_list", "todo_list", "data", "podcast", "ws_output" })
        map.erase(key);
    return WJson::withoutNulls(map);
}

NoteModel fromRequest(const Json& map)
{
    return NoteModel::fromJson(map);
}

} // namespace NoteModelExtension
