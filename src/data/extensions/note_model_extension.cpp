/*
 * Reads and writes the body that a note keeps as JSON text in `content`. The lazy readers decode
 * that text into fields of the note and afterwards answer from those fields, so code that replaces
 * `content` alone would keep getting the old body. The setters therefore write field and text
 * together. For sending or storing, noteMap goes the other way: it picks a reader by the note's
 * stat bits, packs the result back into `content` and drops decoded forms from the map.
 */
#include "data/extensions/note_model_extension.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/extensions/note_item_forms.h"
#include "data/extensions/note_stat.h"
#include "kit/config/w_config_provider.h"
#include "kit/w_i18n.h"
#include "kit/w_json.h"
#include "kit/w_logger.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace NoteModelExtension {

namespace {

using WJson::Json;

// A missing stat counts as 0, so the bit tests built on this answer false for such a note.
bool hasBit(const NoteModel& note, qint64 bit)
{
    return (note.stat.value_or(0) & bit) != 0;
}

// The item list held with the note, else the items decoded from `content` (a JSON list of
// packed texts), kept on success.
template <class Item, class Decode>
QList<Item> lazyItems(QList<Item>& held, const std::optional<QString>& content, Decode decode)
{
    // An empty list cannot be told from one not decoded yet, so a note without items goes back to
    // `content` on each read.
    if (!held.isEmpty())
        return held;
    if (!content || content->isEmpty())
        return {};
    try {
        const Json list = WJson::parse(*content);
        WJson::requireList(list);
        // Items gather in a local list and reach the note only after the last one has decoded, so
        // one bad element leaves the note unchanged and gives an empty result rather than a
        // partial one.
        QList<Item> items;
        for (const Json& element : list)
            items.append(decode(WJson::toText(element)));
        held = items;
        return items;
    } catch (const WException& error) {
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
    } catch (const WException&) {
        return std::nullopt;
    }
}

template <class Item> Json packedList(const QList<Item>& items, QString (*pack)(const Item&))
{
    // Each item becomes a JSON text of its own inside the list, so the body is encoded twice: a
    // to-do titled Buy without a completion flag is one string element holding ["Buy", null]. This
    // is why lazyItems parses the outer list first and hands each element's text to a decoder.
    Json list = Json::array();
    for (const Item& item : items)
        list.push_back(WJson::fromText(pack(item)));
    return list;
}

// Runs of spaces become one space, and the text stops at `limit` characters: one pass that
// stops early, as the answers here are long.
QString collapseAndCut(const QString& answer, int limit)
{
    // Written into place: appending a character at a time costs as much as the rest of the map.
    QString text(std::clamp<qsizetype>(limit, 0, answer.size()), Qt::Uninitialized);
    QChar* const begin = text.data();
    QChar* const end = begin + text.size();
    QChar* out = begin;
    for (const QChar c : answer) {
        if (out == end)
            break;
        // The test looks at the last character written, and the check against begin keeps it from
        // reading before the buffer. Only plain spaces collapse; tabs and line breaks stay. With a
        // limit of 4, "a  bcd" becomes "a bc", because the dropped space does not count towards
        // the limit.
        if (c == u' ' && out != begin && out[-1] == u' ')
            continue;
        *out++ = c;
    }
    // The buffer was sized before any space was dropped, so the characters past out were never
    // written and must be cut off.
    text.truncate(out - begin);
    return text;
}

// The text note's Output as sent; with a limit a long answer is collapsed and cut in the copy
// only, so the note and its stored record keep every character.
Json textNotePayload(NoteModel& note, std::optional<int> maxAnswerLength)
{
    Output output = lazyData(note);
    // The limit itself is included: with a limit of 5, the five characters "a  bc" go out as the
    // four of "a bc". An absent limit leaves the answer untouched.
    if (maxAnswerLength && output.answer && !output.answer->isEmpty() && output.answer->size() >= *maxAnswerLength)
        output.answer = collapseAndCut(*output.answer, *maxAnswerLength);
    Json payload = output.toJson();
    // Whatever should be missing from the payload has to go here, as noteMap turns it into text
    // before it clears nulls from the map.
    if (output.citations.isEmpty())
        payload.erase("citations");
    return payload;
}

Json noteMap(NoteModel& note, std::optional<int> maxAnswerLength)
{
    Json map = note.toJson();
    Json payload;
    // The first matching kind fixes the form of `content`, so a note with several kind bits
    // follows the earliest in this chain. Charts are read through the mindmap payload, and a note
    // that matches no branch is packed as a text Output.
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
    // The body now travels in `content`, so a decoded form left in the map would carry it a second
    // time. Erasing a key that the map lacks does nothing.
    for (const char* key : { "quiz_list", "flash_list", "todo_list", "data", "podcast", "ws_output" })
        map.erase(key);
    return WJson::withoutNulls(map);
}

template <class Item>
void setPackedList(NoteModel& note, QList<Item>& field, const QList<Item>& items, QString (*pack)(const Item&))
{
    // Both sides must change here. lazyItems prefers a filled field to the text, and falls back to
    // the text when the field is empty; after clearing a list it finds an empty array there, so
    // the old items cannot come back.
    note.content = WJson::dumpText(packedList(items, pack));
    field = items;
}

} // namespace

bool isPinned(const NoteModel& note)
{
    return hasBit(note, NoteStat::pinned);
}
bool isQuiz(const NoteModel& note)
{
    return hasBit(note, NoteStat::quiz);
}
bool isFlash(const NoteModel& note)
{
    return hasBit(note, NoteStat::flash);
}
bool isSummary(const NoteModel& note)
{
    return hasBit(note, NoteStat::summary);
}
bool isStudy(const NoteModel& note)
{
    return hasBit(note, NoteStat::study);
}
bool isMeeting(const NoteModel& note)
{
    return hasBit(note, NoteStat::meeting);
}
bool isQuotes(const NoteModel& note)
{
    return hasBit(note, NoteStat::quotes);
}
bool isTodo(const NoteModel& note)
{
    return hasBit(note, NoteStat::todo);
}
bool isTable(const NoteModel& note)
{
    return hasBit(note, NoteStat::table);
}
bool isInterview(const NoteModel& note)
{
    return hasBit(note, NoteStat::interview);
}
bool isRecap(const NoteModel& note)
{
    return hasBit(note, NoteStat::recap);
}
bool isCustomized(const NoteModel& note)
{
    return hasBit(note, NoteStat::customized);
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
bool isRoughNote(const NoteModel& note)
{
    return hasBit(note, NoteStat::roughNotes);
}
bool isChatNote(const NoteModel& note)
{
    return NoteStat::isOthers(note.stat.value_or(0));
}

Output lazyData(NoteModel& note)
{
    // Callers get a copy, so changing it does not touch the note; setLazyData is the way to write
    // a change back.
    if (note.data)
        return *note.data;
    if (!note.content)
        return {};
    try {
        note.data = Output::fromJson(WJson::parse(*note.content));
        return *note.data;
    } catch (const WException& error) {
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

QList<PodcastItem> lazyPodcastList(NoteModel& note)
{
    // Lines already built win over the payload, so code that replaces note.podcast must also clear
    // podcast_list, or the old lines are returned.
    if (!note.podcast_list.items.isEmpty())
        return note.podcast_list.items;
    const std::optional<PodcastModel> podcast = lazyPodcast(note);
    if (!podcast)
        return {};
    QList<PodcastItem> items;
    items.reserve(podcast->transcript_list.size());
    for (const QString& line : podcast->transcript_list)
        items.append(PodcastItem::fromString(line, podcast->speaker_1_voice, podcast->speaker_2_voice));
    note.podcast_list.items = items;
    return items;
}

QString lazyContent(NoteModel& note)
{
    // Streamed text counts only while ws is true; once it is cleared, the stored answer is
    // returned even if ws_output still holds text. A stream without text yet also falls through to
    // the stored answer.
    if (note.ws.value_or(false) && note.ws_output && !note.ws_output->isEmpty())
        return *note.ws_output;
    return lazyData(note).answer.value_or(QString());
}

void setLazyData(NoteModel& note, const Output& output)
{
    note.content = WJson::dumpText(output.toJson());
    note.data = output;
}

void setLazyContent(NoteModel& note, const QString& text)
{
    // Starting from the decoded Output keeps the citations, the template id and the other fields
    // when only the text changes; a note without content starts from an empty Output.
    Output output = lazyData(note);
    output.answer = text;
    setLazyData(note, output);
}

void setLazyQuizList(NoteModel& note, const QList<QuizModel>& items)
{
    setPackedList(note, note.quiz_list, items, QuizModelExtension::toRequest);
}

void setLazyFlashList(NoteModel& note, const QList<FlashModel>& cards)
{
    setPackedList(note, note.flash_list, cards, FlashModelExtension::toRequest);
}

void setLazyTodoList(NoteModel& note, const QList<TodoModel>& items)
{
    setPackedList(note, note.todo_list, items, TodoModelExtension::toContent);
}

void setLazyBrainrot(NoteModel& note, const BrainrotModel& brainrot)
{
    note.brainrot = brainrot;
    note.content = brainrot.toRawJson();
}

int maxNoteAnswerLength()
{
    if (!WConfigProvider::find())
        return unconfiguredMaxNoteAnswerLength;
    return int(ConfigProviderExtension::inForce().maxNoteAnswerLength());
}

Json toRequest(NoteModel& note, std::optional<int> maxAnswerLength)
{
    // An absent limit means the configured one here, but no limit at all to noteMap. toStoreMap
    // therefore calls noteMap directly; going through this function would cut the stored answer.
    return noteMap(note, maxAnswerLength ? *maxAnswerLength : maxNoteAnswerLength());
}

Json toStoreMap(NoteModel& note)
{
    return noteMap(note, std::nullopt);
}

NoteModel fromRequest(const Json& map)
{
    return NoteModel::fromJson(map);
}

void setStatByType(NoteModel& note, const QString& type)
{
    // Bits are added to those already there: quiz on a pinned note gives 0x1 | 0x2 = 0x3, and
    // flash after that gives 0x7, which still reads back as a quiz.
    note.stat = NoteStat::to(type, note.stat.value_or(0));
}

qint64 getToggleStat(const NoteModel& note)
{
    // The note is not changed; the caller has to store the result. The kind bits survive the flip,
    // so 0x9 becomes 0x8 and the next flip restores 0x9.
    return note.stat.value_or(0) ^ NoteStat::pinned;
}

QString noteType(const NoteModel& note)
{
    return NoteStat::getTypeByStat(note.stat.value_or(0)).value_or(QStringLiteral("note"));
}

bool editable(const NoteModel& note)
{
    if (note.is_local.value_or(false))
        return false;
    return !(isQuiz(note) || isFlash(note) || isTodo(note) || isPodcast(note) || isBrainrot(note));
}

bool copyable(const NoteModel& note)
{
    return !isMindmap(note);
}

// The state is read from the decoded body and not from a stat bit, so this test and the podcast
// and brainrot ones may decode `content` and fill the note, and need it non-const.
bool isNoteLoading(NoteModel& note)
{
    return lazyData(note).stat == QLatin1String("loading");
}

bool isPodcastLoading(NoteModel& note)
{
    const auto podcast = lazyPodcast(note);
    return podcast && podcast->status == QLatin1String("loading");
}

bool isBrainrotLoading(NoteModel& note)
{
    const auto brainrot = lazyBrainrot(note);
    return brainrot && brainrot->status == QLatin1String("loading");
}

QString detailsDisplayTitle(const NoteModel& note)
{
    // A customized note never gets a kind title: its own title is returned even when empty, and an
    // absent one gives an empty text.
    if ((note.title && !note.title->isEmpty()) || isCustomized(note))
        return note.title.value_or(QString());
    // The first kind in this order names an untitled note.
    static const std::pair<bool (*)(const NoteModel&), QLatin1StringView> kindTitles[] = {
        { isTodo, Msg::detailsNoteTitlesTodo },
        { isFlash, Msg::detailsNoteTitlesFlash },
        { isQuiz, Msg::detailsNoteTitlesQuiz },
        { isStudy, Msg::detailsNoteTitlesStudy },
        { isPodcast, Msg::detailsNoteTitlesPodcast },
        { isBrainrot, Msg::detailsNoteTitlesBrainrot },
        { isMeeting, Msg::detailsNoteTitlesMeeting },
        { isQuotes, Msg::detailsNoteTitlesQuotes },
        { isTable, Msg::detailsNoteTitlesTable },
        { isInterview, Msg::detailsNoteTitlesInterview },
        { isRecap, Msg::detailsNoteTitlesRecap },
        { isSummary, Msg::detailsNoteTitlesSummary },
    };
    // The summary test has to stay last, as text kinds carry its bit too: a study note has 0x10 |
    // 0x8 = 0x18 and would otherwise be titled as a summary.
    for (const auto& [test, key] : kindTitles)
        if (test(note))
            return wTr(key);
    // A title that is set but reaches this point is empty, so it stays empty; only an absent title
    // gets the general text.
    if (note.title)
        return *note.title;
    return wTr(Msg::detailsNoteTitlesOther);
}

QString cardDisplayTitle(const NoteModel& note)
{
    const QString title = detailsDisplayTitle(note);
    // This changes the result only for a set but empty title: when the kind's title equals the
    // generic text, the card gets the empty title instead. A title with text comes back the same
    // either way.
    if (note.title && title == wTr(Msg::extensionsNoteModelNote))
        return *note.title;
    return title;
}

QString displayTitle(const NoteModel& note)
{
    if (note.title && !note.title->isEmpty())
        return *note.title;
    return wTr(Msg::extensionsNoteModelAiNotes);
}

std::optional<qint64> templateId(NoteModel& note)
{
    return lazyData(note).template_id;
}

QList<Citation> citations(NoteModel& note)
{
    return lazyData(note).citations;
}

QString expandedKey(const NoteModel& note)
{
    // A missing number is written as the word null: nid 12 with id 34 gives 12_e34, and without an
    // id 12_enull, so notes lacking an id share one key per nid.
    auto decimal
        = [](const std::optional<qint64>& value) { return value ? QString::number(*value) : QStringLiteral("null"); };
    return decimal(note.nid) + QStringLiteral("_e") + decimal(note.id);
}

} // namespace NoteModelExtension
