#pragma once

#include "data/models/note_model.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>

#include <optional>

// The note operations the note's server and local-store form needs. The lazy readers
// decode `content` on first use and keep the result in the record; an undecodable
// `content` gives the empty value of its kind and is tried again on the next read.
namespace NoteModelExtension {

// The answer-length limit when the remote configuration gives none.
inline constexpr int defaultMaxNoteAnswerLength = 60000;

bool isQuiz(const NoteModel& note);
bool isFlash(const NoteModel& note);
bool isTodo(const NoteModel& note);
bool isPodcast(const NoteModel& note);
bool isMindmap(const NoteModel& note);
bool isBrainrot(const NoteModel& note);
bool isChart(const NoteModel& note);

Output lazyData(NoteModel& note);
QList<QuizModel> lazyQuizList(NoteModel& note);
QList<FlashModel> lazyFlashList(NoteModel& note);
QList<TodoModel> lazyTodoList(NoteModel& note);
std::optional<PodcastModel> lazyPodcast(NoteModel& note);
std::optional<BrainrotModel> lazyBrainrot(NoteModel& note);
std::optional<MindmapModel> lazyMindmap(NoteModel& note);

// The map sent to the server and written by the note store: the typed body packed into
// "content", the decoded forms and "ws_output" left out, nulls removed. A text note's
// answer at least `maxAnswerLength` long has its runs of spaces collapsed and is cut to
// that length (the cut answer is written back into the note's cached Output).
nlohmann::ordered_json toRequest(NoteModel& note, int maxAnswerLength = defaultMaxNoteAnswerLength);
// The note of a server or local-store map (plain fromJson).
NoteModel fromRequest(const nlohmann::ordered_json& map);

} // namespace NoteModelExtension
