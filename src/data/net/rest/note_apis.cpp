/*
 * Reads server notes through NoteModelExtension::fromRequest, and posts rough notes, whose answer
 * goes back as a map without becoming a NoteModel.
 */
#include "data/net/rest/note_apis.h"

#include "data/extensions/note_model_extension.h"

NoteModel NoteApis::fromJson(const Json& map)
{
    return NoteModelExtension::fromRequest(map);
}

QCoro::Task<NoteApis::Json> NoteApis::createRoughNotes(Json map)
{
    WRequestArgs args;
    args.method = QStringLiteral("post");
    args.data = std::move(map);
    const Json answer = co_await request(QStringLiteral("/zub_rough_notes"), std::move(args));
    co_return WMapUtils::castToPayload(answer);
}
