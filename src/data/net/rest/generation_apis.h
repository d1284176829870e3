#pragma once

#include "data/models/note_content.h"
#include "data/models/note_model.h"
#include "kit/net/w_cancel_token.h"

#include <QList>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

// Podcasts generated from a note, made and then polled.
class PodcastApis {
public:
    using Json = nlohmann::ordered_json;
    // POST "/zub_podcast_async_v2" {note, config}.
    static QCoro::Task<NoteModel> createAsync(Json map);
    // GET "/zub_podcast_async_v2" {storage_key, note_id, nid}.
    static QCoro::Task<NoteModel> getAsync(Json map);
};

// Short videos generated from a note, made and then polled.
class BrainrotApis {
public:
    using Json = nlohmann::ordered_json;
    // POST "/zub_brainrot_async" with the short-video options and note_id.
    static QCoro::Task<BrainrotModel> createAsync(WCancelTokenPtr cancelToken, Json map);
    // GET "/zub_brainrot_async" {note_id, nid}.
    static QCoro::Task<NoteModel> getAsync(Json map);
};

// Quizzes, flash cards and to-do lists: one path, read three ways. A null answer or one whose
// "list" is not a list gives an empty list.
class QuizApis {
public:
    using Json = nlohmann::ordered_json;
    static QCoro::Task<QList<QuizModel>> createQuiz(Json map);
    static QCoro::Task<QList<FlashModel>> createFlash(Json map);
    // Each text of the list becomes an open to-do item titled with it.
    static QCoro::Task<QList<TodoModel>> createTodo(Json map);

private:
    // POST "/zub_quiz"; the answer's "list", or an empty list.
    static QCoro::Task<Json> send(Json map);
};
