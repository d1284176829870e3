#pragma once

#include "data/models/note_model.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>

#include <optional>

// The operations every part of the app applies to a note: kind tests on the stat bits, the
// lazily decoded payloads kept on the record, the server and store forms, titles and flags.
// The lazy readers decode `content` on first use and keep the result in the record; an
// undecodable `content` gives the empty value of its kind, never throws, and is tried again
// on the next read.
namespace NoteModelExtension {

// The answer-length limit when the remote configuration gives none.
inline constexpr int defaultMaxNoteAnswerLength = 60000;
// The limit while no configuration holder is reachable.
inline constexpr int unconfiguredMaxNoteAnswerLength = 600000;

bool isPinned(const NoteModel& note);
bool isQuiz(const NoteModel& note);
bool isFlash(const NoteModel& note);
bool isSummary(const NoteModel& note);
bool isStudy(const NoteModel& note);
bool isMeeting(const NoteModel& note);
bool isQuotes(const NoteModel& note);
bool isTodo(const NoteModel& note);
bool isTable(const NoteModel& note);
bool isInterview(const NoteModel& note);
bool isRecap(const NoteModel& note);
bool isCustomized(const NoteModel& note);
bool isPodcast(const NoteModel& note);
bool isMindmap(const NoteModel& note);
bool isBrainrot(const NoteModel& note);
bool isChart(const NoteModel& note);
bool isRoughNote(const NoteModel& note);
// Saved from chat or from an unnamed template: no kind bit at all.
bool isChatNote(const NoteModel& note);

Output lazyData(NoteModel& note);
QList<QuizModel> lazyQuizList(NoteModel& note);
QList<FlashModel> lazyFlashList(NoteModel& note);
QList<TodoModel> lazyTodoList(NoteModel& note);
std::optional<PodcastModel> lazyPodcast(NoteModel& note);
// The script lines of the podcast payload, kept in memory on the note.
QList<PodcastItem> lazyPodcastList(NoteModel& note);
std::optional<BrainrotModel> lazyBrainrot(NoteModel& note);
std::optional<MindmapModel> lazyMindmap(NoteModel& note);
// The text streamed so far while streaming, else the stored answer (empty when none).
QString lazyContent(NoteModel& note);

// Each setter writes the decoded form and `content` together.
void setLazyData(NoteModel& note, const Output& output);
void setLazyContent(NoteModel& note, const QString& text);
void setLazyQuizList(NoteModel& note, const QList<QuizModel>& items);
void setLazyFlashList(NoteModel& note, const QList<FlashModel>& cards);
void setLazyTodoList(NoteModel& note, const QList<TodoModel>& items);
void setLazyBrainrot(NoteModel& note, const BrainrotModel& brainrot);

// The map sent to the server's note resource: the typed body packed into "content", the
// decoded forms and "ws_output" left out, nulls removed. A text note's answer at least
// `maxAnswerLength` long (the configured "max_note_answer_length" when not given) is sent with
// its runs of spaces collapsed and cut to that length; the note itself keeps the full answer.
nlohmann::ordered_json toRequest(NoteModel& note, std::optional<int> maxAnswerLength = std::nullopt);
// The same map for the local note store: the answer whole, never cut.
nlohmann::ordered_json toStoreMap(NoteModel& note);
// The note of a server or local-store map (plain fromJson).
NoteModel fromRequest(const nlohmann::ordered_json& map);
// "max_note_answer_length" of the configuration in force; 600000 without a configuration holder.
int maxNoteAnswerLength();

void setStatByType(NoteModel& note, const QString& type);
// The stat with the pin flipped.
qint64 getToggleStat(const NoteModel& note);
// The kind's type name, "note" when the stat names none.
QString noteType(const NoteModel& note);

inline bool isV2(const NoteModel&)
{
    return true;
}
bool editable(const NoteModel& note);
bool copyable(const NoteModel& note);
bool isNoteLoading(NoteModel& note);
bool isPodcastLoading(NoteModel& note);
bool isBrainrotLoading(NoteModel& note);

// The title of the note's own page and of exported files.
QString detailsDisplayTitle(const NoteModel& note);
// Note cards and share subjects.
QString cardDisplayTitle(const NoteModel& note);
// Subjects of shared files.
QString displayTitle(const NoteModel& note);

std::optional<qint64> templateId(NoteModel& note);
QList<Citation> citations(NoteModel& note);
// nid + "_e" + id: the key of the note card's expanded state.
QString expandedKey(const NoteModel& note);

} // namespace NoteModelExtension
