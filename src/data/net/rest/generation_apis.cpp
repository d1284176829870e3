/*
 * Starts generation jobs and reads their results. Podcasts and short videos go through post() and
 * get(), which turn the answer into a map before a model reads it. A getAsync call asks the server
 * once, so repeating it is up to the caller. Quizzes, cards and to-dos share send(), which unwraps
 * the answer's list, and differ in how they read its elements.
 */
#include "data/net/rest/generation_apis.h"

#include "kit/net/w_request.h"
#include "kit/w_json.h"
#include "kit/w_map_utils.h"

namespace {

using Json = nlohmann::ordered_json;

// Path and body are taken by value so that the coroutine frame owns them while the request is
// suspended; references could outlive the caller's objects.
QCoro::Task<Json> post(QString path, Json body, WCancelTokenPtr cancelToken = {})
{
    WRequestArgs args;
    args.method = QStringLiteral("post");
    args.data = std::move(body);
    args.cancelToken = std::move(cancelToken);
    const Json answer = co_await request(std::move(path), std::move(args));
    co_return WMapUtils::castToPayload(answer);
}

QCoro::Task<Json> get(QString path, Json query)
{
    WRequestArgs args;
    args.query = std::move(query);
    const Json answer = co_await request(std::move(path), std::move(args));
    co_return WMapUtils::castToPayload(answer);
}

} // namespace

QCoro::Task<NoteModel> PodcastApis::createAsync(Json map)
{
    const Json answer = co_await post(QStringLiteral("/zub_podcast_async_v2"), std::move(map));
    co_return NoteModel::fromJson(answer);
}

QCoro::Task<NoteModel> PodcastApis::getAsync(Json map)
{
    const Json answer = co_await get(QStringLiteral("/zub_podcast_async_v2"), std::move(map));
    co_return NoteModel::fromJson(answer);
}

// Creation answers with a BrainrotModel, whereas polling the same path through getAsync gives a
// NoteModel.
QCoro::Task<BrainrotModel> BrainrotApis::createAsync(WCancelTokenPtr cancelToken, Json map)
{
    const Json answer = co_await post(QStringLiteral("/zub_brainrot_async"), std::move(map), std::move(cancelToken));
    co_return BrainrotModel::fromJson(answer);
}

QCoro::Task<NoteModel> BrainrotApis::getAsync(Json map)
{
    const Json answer = co_await get(QStringLiteral("/zub_brainrot_async"), std::move(map));
    co_return NoteModel::fromJson(answer);
}

QCoro::Task<Json> QuizApis::send(Json map)
{
    WRequestArgs args;
    args.method = QStringLiteral("post");
    args.data = std::move(map);
    const Json answer = co_await request(QStringLiteral("/zub_quiz"), std::move(args));
    if (answer.is_object()) {
        const auto list = answer.find("list");
        // The list is copied because answer ends with this coroutine. The parentheses matter:
        // braces could wrap the array as the single element of a new one.
        if (list != answer.end() && list->is_array())
            co_return Json(*list);
    }
    co_return Json::array();
}

QCoro::Task<QList<QuizModel>> QuizApis::createQuiz(Json map)
{
    const Json list = co_await send(std::move(map));
    QList<QuizModel> result;
    for (const Json& element : list)
        result.append(QuizModel::fromJson(WMapUtils::castToPayload(element)));
    co_return result;
}

QCoro::Task<QList<FlashModel>> QuizApis::createFlash(Json map)
{
    const Json list = co_await send(std::move(map));
    QList<FlashModel> result;
    for (const Json& element : list)
        result.append(FlashModel::fromJson(WMapUtils::castToPayload(element)));
    co_return result;
}

QCoro::Task<QList<TodoModel>> QuizApis::createTodo(Json map)
{
    const Json list = co_await send(std::move(map));
    QList<TodoModel> result;
    for (const Json& element : list) {
        TodoModel todo;
        // Elements here are read as plain texts, not as maps like those of quizzes and cards; the
        // other fields keep their defaults.
        todo.title = WJson::toText(element);
        result.append(todo);
    }
    co_return result;
}
