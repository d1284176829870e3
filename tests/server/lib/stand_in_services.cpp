// The app's "/zub_" services that are more than a plain resource. Jobs (transcription,
// podcast, short video, posts) are "loading" when made and finished at the first poll, unless
// the transcription script or the store's post polls say otherwise.
#include "stand_in_html.h"
#include "stand_in_post_images.h"
#include "stand_in_rest.h"
#include "stand_in_transcribe_job.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace testserver {

namespace {

// Answers service calls with canned text, backed by state in the shared m_store. Control enters at
// serviceRoute, which picks a handler by method, resource and id; handlers read call.params and
// write records, objects or poll counters. Podcasts and short videos keep their job inside a note:
// the create call writes "loading" there, and later polls count up and write the end state. Stored
// files are addressed as uploadUrlBase plus key, so code that reads such an address strips the
// base to get the key back. A web page's title is known to the title call only after the website
// call has recorded it.
const char* const kCannedText = "Stand-in answer from the server.";

QString randomSuffix()
{
    // The fixed width matters: 0x1a2b becomes "00001a2b", which the eight-digit pattern in
    // servicesFileName can find and remove again.
    return QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, QLatin1Char('0'));
}

bool is(const QString& a, const char* b)
{
    return a == QLatin1String(b);
}

// The first eight words of a text, "…" after them when there are more.
QString servicesFirstWords(const QString& text)
{
    constexpr qsizetype kWords = 8;
    // simplified() turns line breaks into single spaces, so a text of many lines gives a one-line
    // title. Blank text gives no words and an empty result, which sourceTitle takes as "try the
    // next source".
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString shown = words.mid(0, kWords).join(QLatin1Char(' '));
    if (words.size() > kWords)
        shown += QStringLiteral("…");
    return shown;
}

// A stored file's name as a person gave it: no folder, no extension, no upload suffix.
QString servicesFileName(const QString& url)
{
    // Lower-case hex only, which is how randomSuffix writes it. The pattern is tied to the end of
    // the name, so the extension has to be cut off first.
    static const QRegularExpression uploadSuffix(QStringLiteral("_[0-9a-f]{8}$"));
    // The query goes first because it may hold a slash of its own.
    // "/files/source/plan_0012abcd.pdf?x=a/b" becomes "plan_0012abcd.pdf", then "plan_0012abcd",
    // and at last "plan".
    QString name = url.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('/'), -1);
    // A dot at position 0 is part of the name, so ".env" stays whole. Only the last extension
    // goes: "a.tar.gz" gives "a.tar".
    if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot > 0)
        name.truncate(dot);
    name.remove(uploadSuffix);
    return name;
}

} // namespace

// A notebook is titled after its source: the source's own title (a web page's, a file's name),
// else the first words of its text or transcript, else the name of its first file.
QString StandInRest::sourceTitle(const Json* source, const Json& urls) const
{
    // The source may be null, as when title() gets an unknown "sid"; the type is then empty too
    // and only the urls can give a name.
    const QString own = source ? textOf(source->value("title", Json())) : QString();
    if (!own.isEmpty())
        return own;
    const QString type = source ? textOf(source->value("type", Json())) : QString();
    // pageTitles is filled by website() under the address it was sent, so "remote_url" must be
    // spelled the same way to match. Without a match the search goes on with the urls.
    if (is(type, "web")) {
        const QString page = textOf(standInSourcePayload(*source).value("remote_url", Json()));
        if (const auto found = m_store.pageTitles.find(page); found != m_store.pageTitles.end())
            return found->second;
    }
    // Only the first url counts. With none, the empty result lets title() put its default.
    const QString first = urls.is_array() && !urls.empty() ? textOf(urls[0]) : QString();
    if (first.isEmpty())
        return {};
    // Prefixes are compared so that variants such as "audio2", which recorderImport writes, count
    // as well. Files of other types are named by file name instead of having their bytes read as
    // text.
    const bool text = type.startsWith(QLatin1String("text")) || type.startsWith(QLatin1String("audio"))
        || type.startsWith(QLatin1String("video")) || is(type, "web");
    // Only an address under the upload base has a key in the store; what follows the base is that
    // key.
    if (text && first.startsWith(m_store.uploadUrlBase)) {
        const auto found = m_store.objects.find(first.mid(m_store.uploadUrlBase.size()));
        if (found != m_store.objects.end()) {
            // A transcript's lines start "time(speaker): ".
            static const QRegularExpression linePrefix(
                QStringLiteral("^\\d+(:\\d+)+(\\([^)]*\\))?:\\s*"), QRegularExpression::MultilineOption);
            // The prefixes are removed from every line before words are counted, or times and
            // speakers would use up the eight words. "00:00(A): Hello there" leaves "Hello there";
            // the speaker part is optional, so "1:02:03: Hello" leaves "Hello".
            QString content = QString::fromUtf8(found->second.bytes);
            content.remove(linePrefix);
            if (const QString words = servicesFirstWords(content); !words.isEmpty())
                return words;
        }
    }
    // Also reached by a text source whose object is not stored or holds no words.
    return servicesFileName(first);
}

// Picks the handler for a call. An empty optional means that no service here claims it: GET of
// "zub_posts" with id "7" is left to the caller, while id "0" is a poll of many posts.
std::optional<Reply> StandInRest::serviceRoute(Call& call)
{
    const QString& m = call.method;
    const QString& r = call.resource;
    // The test is for a null id, so an id that is empty but not null counts as given.
    const bool post = is(m, "POST"), get = is(m, "GET"), noId = call.id.isNull();
    if (post && noId) {
        if (is(r, "zub_gcp_upload"))
            return upload(call);
        if (is(r, "zub_rough_notes"))
            return roughNotes(call);
        if (is(r, "zub_merge_notebook"))
            return mergeNotebook(call);
        if (is(r, "zub_title"))
            return title(call);
        if (is(r, "zub_transcribe"))
            return transcribe(call);
        if (is(r, "zub_website"))
            return website(call);
        if (is(r, "zub_outline"))
            return outline(call);
        if (is(r, "zub_podcast_async_v2"))
            return podcastCreate(call);
        if (is(r, "zub_brainrot_async"))
            return brainrotCreate(call);
        if (is(r, "zub_quiz"))
            return quiz(call);
        if (is(r, "zub_translation"))
            return translation(call);
        if (is(r, "zub_recorder"))
            return recorderImport(call);
        if (is(r, "zub_chat"))
            return chatCreate(call);
        if (is(r, "zub_posts")) {
            Json record = forStorage(call);
            // A "stat" sent by the client is kept. A post made with another value than 3 is
            // therefore not touched by the polls in postsByIds.
            if (!record.contains("stat") || record["stat"].is_null())
                record["stat"] = 3; // loading until the first poll
            // What the server will make: the kind the options ask for, images to come.
            const Json data = record.value("data", Json());
            // A payload the client sent is left as it is. Otherwise the type comes from "data"
            // and, when missing there, from the record itself.
            if (!record.contains("payload") && data.is_object()) {
                record["payload"] = { { "type", data.value("type", record.value("type", Json())) },
                    { "images", Json::array() },
                    { "config", { { "orientation", data.value("orientation", Json()) } } } };
            }
            return Reply::ok(createRecord(call, r, record));
        }
    }
    if (get && noId) {
        if (is(r, "zub_podcast_async_v2"))
            return podcastGet(call);
        if (is(r, "zub_brainrot_async"))
            return brainrotGet(call);
        if (is(r, "zub_faq"))
            return faq(call);
        if (is(r, "zub_mac_update"))
            return Reply::ok(m_store.updateFeed.value_or(Json()));
    }
    if (is(r, "zub_transcribe") && !noId && (get || is(m, "DELETE")))
        return transcribeJob(call);
    // Id "0" stands for no single post here; the wanted ids are in the query's "ids".
    if (is(r, "zub_posts") && get && is(call.id, "0"))
        return postsByIds(call);
    return std::nullopt;
}

// Stores the form's file under prefix/name (a random suffix unless "random" is false).
Reply StandInRest::upload(Call& call)
{
    const LoggedRequest& request = call.request;
    const MultipartPart* file = request.part(QStringLiteral("file"));
    if (!file)
        return Reply::apiError(1, QStringLiteral("file is required"));
    QString prefix;
    if (const MultipartPart* p = request.part(QStringLiteral("prefix")))
        prefix = QString::fromUtf8(p->data);
    // Every trailing slash goes, so "source/" and "source//" give the same keys. A prefix of
    // slashes alone becomes empty and the key is then the bare name.
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    const MultipartPart* random = request.part(QStringLiteral("random"));
    QString name = file->fileName.isEmpty() ? QStringLiteral("file") : file->fileName;
    // Only the text "false", spaces around it aside, keeps the name unchanged; a missing part
    // means a suffix. The suffix goes before the extension: "plan.pdf" becomes
    // "plan_0012abcd.pdf".
    if (!random || random->data.trimmed() != "false") {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        const QString base = dot > 0 ? name.left(dot) : name;
        const QString ext = dot > 0 ? name.mid(dot) : QString();
        name = base + QLatin1Char('_') + randomSuffix() + ext;
    }
    const QString key = prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name;
    // Storing under a key in use replaces the older object, which happens when the same name is
    // uploaded twice with "random" set to "false".
    m_store.objects[key]
        = { file->data, file->contentType.isEmpty() ? "application/octet-stream" : file->contentType, name };
    return Reply::ok(
        { { "url", toStd(m_store.uploadUrlBase + key) }, { "key", toStd(key) }, { "file_name", toStd(name) } });
}

Reply StandInRest::roughNotes(Call& call)
{
    const std::string notes = toStd(textOf(call.params.value("rough_notes", Json(""))));
    return Reply::ok({ { "output", "## Notes\n\n" + notes } });
}

Reply StandInRest::mergeNotebook(Call& call)
{
    // A missing notebook counts as an empty one and is still created; only a value that is not an
    // object is refused.
    Json notebook = call.params.value("notebook", Json::object());
    if (!notebook.is_object())
        return Reply::apiError(1, QStringLiteral("notebook is required"));
    // The client's id is dropped so that the merged notebook does not carry the id of one that may
    // already exist.
    notebook.erase("id");
    // The notebook has to be made before its sources, since its new id becomes their "nid".
    const Json created = createRecord(call, QStringLiteral("zub_notebook"), notebook);
    Json sources = Json::array();
    for (Json source : call.params.value("sources", Json::array())) {
        if (!source.is_object())
            continue;
        source.erase("id");
        // Replaces whatever notebook the source belonged to before the merge.
        source["nid"] = created["id"];
        sources.push_back(createRecord(call, QStringLiteral("zub_source"), source));
    }
    return Reply::ok({ { "notebook", created }, { "sources", sources } });
}

Reply StandInRest::title(Call& call)
{
    const Json& p = call.params;
    // Without a usable "sid", or with one that is not stored, the title can come only from the
    // urls.
    const std::optional<qint64> sid = integerOf(p.value("sid", Json()));
    const Json* source = sid ? m_store.find(QStringLiteral("zub_source"), *sid) : nullptr;
    QString title = sourceTitle(source, p.value("urls", Json()));
    if (title.isEmpty())
        title = QStringLiteral("New notebook");
    // Kept, as the product's server keeps what it answered: the assistant and other devices see it.
    if (const std::optional<qint64> nid = integerOf(p.value("nid", Json())); nid && m_store.find(QStringLiteral("zub_notebook"), *nid))
        m_store.upsert(QStringLiteral("zub_notebook"), *nid, { { "title", toStd(title) } });
    return Reply::ok({ { "title", toStd(title) }, { "tags", { "stand-in" } },
        { "snippet", "A short summary written by the stand-in server." },
        { "suggestions", { "What are the key points?", "What should I do next?" } } });
}

// Starts a job for the source; the job is addressed by the source id (or its job name).
Reply StandInRest::transcribe(Call& call)
{
    const Json& p = call.params;
    const auto sid = integerOf(p.value("sid", Json()));
    const qint64 jobId = sid ? *sid : m_store.nextId();
    const std::string jobName = "stand-in-job-" + std::to_string(jobId);
    Json job = { { "job_name", jobName }, { "stat", "loading" }, { "sid", p.value("sid", Json()) },
        { "nid", p.value("nid", Json()) }, { "url", p.value("url", Json()) },
        { "language_code", p.value("language_code", Json()) }, { "storage_key", p.value("storage_key", Json()) } };
    // The flag is copied only when it is a real boolean; otherwise the job has no "show_speaker"
    // key at all.
    const Json context = p.value("transcript_context", Json::object());
    if (context.is_object() && context.value("show_speaker", Json()).is_boolean())
        job["show_speaker"] = context["show_speaker"];
    // Transcribing a source again must not leave the finished job behind, so the old one goes
    // before the new one is added under the same id.
    m_store.remove(QStringLiteral("zub_transcribe"), jobId);
    job["id"] = jobId;
    m_store.add(QStringLiteral("zub_transcribe"), job, true);

    Json* stored = sid ? m_store.find(QStringLiteral("zub_source"), *sid) : nullptr;
    // This is a copy, or a small substitute made from "sid" and "nid" when the source is not
    // stored. The substitute is only answered, never saved.
    Json source = stored ? *stored : Json { { "id", p.value("sid", Json()) }, { "nid", p.value("nid", Json()) } };
    Json payload = standInSourcePayload(source);
    if (const Json extra = p.value("extra_state", Json()); extra.is_object())
        payload.update(extra);
    // Set after "extra_state" is merged, so that a "transcribe" entry sent there cannot hide the
    // new loading state.
    payload["transcribe"] = { { "stat", "loading" }, { "job_name", jobName } };
    source["payload"] = payload;
    if (stored)
        source = m_store.upsert(QStringLiteral("zub_source"), *sid, { { "payload", payload } });
    return Reply::ok(source);
}

// GET answers the job as its script says (stand_in_transcribe_job); DELETE drops it.
Reply StandInRest::transcribeJob(Call& call)
{
    // The path may name the job by number or by job name. The pointer comes from find() and not
    // from the loop variable, because the poll works on the stored record.
    Json* job = nullptr;
    for (const Json& candidate : m_store.list(QStringLiteral("zub_transcribe"))) {
        if (textOf(candidate["id"]) == call.id || textOf(candidate.value("job_name", Json())) == call.id)
            job = m_store.find(QStringLiteral("zub_transcribe"), *integerOf(candidate["id"]));
    }
    // Deleting a job that does not exist answers the same as deleting one that does, so the call
    // can be repeated.
    if (is(call.method, "DELETE")) {
        if (job)
            m_store.remove(QStringLiteral("zub_transcribe"), *integerOf((*job)["id"]));
        return Reply::ok();
    }
    if (!job)
        return Reply::ok();
    return pollTranscribeJob(m_store, *job);
}

// The page's text, and its title: the one the app read, else the page's own <title>.
Reply StandInRest::website(Call& call)
{
    const QString html = textOf(call.params.value("content", Json("")));
    QString title = textOf(call.params.value("title", Json())).trimmed();
    if (title.isEmpty())
        title = standInPageTitle(html);
    // Recorded only when both address and title are known; sourceTitle looks it up when the
    // notebook is named later.
    if (const QString page = textOf(call.params.value("url", Json())); !page.isEmpty() && !title.isEmpty())
        m_store.pageTitles[page] = title;
    return Reply::ok({ { "title", toStd(title) }, { "content", toStd(standInPageText(html)) } });
}

// Polls posts by id; a post still loading is published (an image post with its pictures) or
// failed, as the store says, by this poll, unless the store says to answer more polls first.
Reply StandInRest::postsByIds(Call& call)
{
    Json list = Json::array();
    for (const QString& text : call.request.queryValues(QStringLiteral("ids"))) {
        // Text that is not a number reads as 0. Posts that are not found or not visible to the
        // caller are left out, so the list may be shorter than the ids asked for.
        Json* post = m_store.find(QStringLiteral("zub_posts"), text.toLongLong());
        if (!post || !visible(call, *post))
            continue;
        const qint64 id = text.toLongLong();
        // The value is the number of earlier polls, counted for finished posts too. With
        // postLoadingPolls at 2, polls 0 and 1 still answer loading and the third one finishes the
        // post; 0 finishes it at the first, and a negative value keeps it loading.
        const int polls = m_store.postPolls[id]++;
        if (integerOf(post->value("stat", Json())) == 3 && m_store.postLoadingPolls >= 0
            && polls >= m_store.postLoadingPolls) {
            Json done { { "stat", 1 } };
            if (m_store.postFailure) {
                Json payload = post->value("payload", Json::object());
                // A string key cannot be set on a JSON value that is neither an object nor null,
                // so any other payload is replaced first.
                if (!payload.is_object())
                    payload = Json::object();
                payload["message"] = m_store.postFailure->toStdString();
                done = { { "stat", -1 }, { "payload", payload } };
            } else {
                // The pictures and video address are worked out on a copy; of it, only the payload
                // goes back into the store, next to the new "stat".
                Json made = *post;
                standInMakePostImages(m_store, made);
                // A short video made here plays the stand-in's one video.
                Json payload = made.value("payload", Json::object());
                if (integerOf(made.value("type", Json())) == 5 && payload.is_object()
                    && textOf(payload.value("video_url", Json())).isEmpty()) {
                    payload["video_url"] = (m_store.uploadUrlBase + QLatin1String(kStandInBrainrotVideo)).toStdString();
                    made["payload"] = payload;
                }
                if (made.contains("payload"))
                    done["payload"] = made["payload"];
            }
            *post = m_store.upsert(QStringLiteral("zub_posts"), id, done);
        }
        list.push_back(*post);
    }
    return Reply::ok({ { "list", list } });
}

Reply StandInRest::outline(Call& call)
{
    return Reply::ok({ { "outline", "1. Introduction\n2. Key points\n3. Summary" },
        { "outline_list", { "Introduction", "Key points", "Summary" } } });
}

Reply StandInRest::podcastCreate(Call& call)
{
    Json note = call.params.value("note", Json::object());
    const Json config = call.params.value("config", Json::object());
    // Both default to empty objects, so leaving them out is accepted and only a wrong type is
    // refused.
    if (!note.is_object() || !config.is_object())
        return Reply::apiError(1, QStringLiteral("note and config are required"));
    // At this point "audio_url" holds the storage key the client chose; podcastGet turns it into a
    // full address when the job succeeds.
    Json podcast = { { "status", "loading" }, { "storage_key", config.value("storage_key", Json()) },
        { "audio_url", config.value("audio_storage_key", Json()) },
        { "speaker_1_voice", config.value("speaker_1_voice", Json("alloy")) },
        { "speaker_2_voice", config.value("speaker_2_voice", Json("echo")) }, { "transcript_list", Json::array() } };
    note.erase("id");
    note["podcast"] = podcast;
    // The same state is kept twice, as an object and as JSON text in "content". Each later change
    // has to write both, or readers of the two would disagree.
    note["content"] = podcast.dump();
    return Reply::ok(createRecord(call, QStringLiteral("zub_notes"), note));
}

Reply StandInRest::podcastGet(Call& call)
{
    const auto noteId = integerOf(call.params.value("note_id", Json()));
    Json* note = noteId ? m_store.find(QStringLiteral("zub_notes"), *noteId) : nullptr;
    if (!note)
        return Reply::ok();
    Json podcast = note->value("podcast", Json::object());
    if (!podcast.is_object())
        podcast = Json::object();
    // The counter is compared before it goes up: with podcastLoadingPolls at 1 the first poll
    // answers the note unchanged and the second finishes it. This comes before the failure check,
    // so a failing job loads first as well.
    if (m_store.podcastPolls[*noteId]++ < m_store.podcastLoadingPolls)
        return Reply::ok(*note);
    if (m_store.podcastFailure) {
        podcast["status"] = "error";
        podcast["message"] = m_store.podcastFailure->toStdString();
        return Reply::ok(m_store.upsert(
            QStringLiteral("zub_notes"), *noteId, { { "podcast", podcast }, { "content", podcast.dump() } }));
    }
    podcast["status"] = "success";
    // The job's own key when something is stored there, else the stand-in's one podcast
    // recording ("make run" puts a real file there); answered as the stored file's address, as
    // uploads are, which the app reads (signed when it names the bucket).
    QString audio = textOf(podcast.value("audio_url", Json()));
    // After a successful poll the note holds the full address, so a further poll must strip the
    // base again before it can look up the key.
    if (audio.startsWith(m_store.uploadUrlBase))
        audio = audio.mid(m_store.uploadUrlBase.size());
    if (audio.isEmpty() || m_store.objects.find(audio) == m_store.objects.end())
        audio = QLatin1String(kStandInPodcastAudio);
    podcast["audio_url"] = (m_store.uploadUrlBase + audio).toStdString();
    podcast["transcript_list"] = { "speaker-1: Welcome to the stand-in podcast.", "speaker-2: Thanks for listening." };
    return Reply::ok(m_store.upsert(
        QStringLiteral("zub_notes"), *noteId, { { "podcast", podcast }, { "content", podcast.dump() } }));
}

Reply StandInRest::brainrotCreate(Call& call)
{
    const Json& p = call.params;
    Json brainrot = { { "voice_id", p.value("voice_id", Json()) }, { "video_id", p.value("video_id", Json()) },
        { "url", nullptr }, { "job_id", "stand-in-video-" + std::to_string(m_store.nextId()) }, { "status", "loading" },
        { "message", nullptr }, { "summary", nullptr } };
    // The job is answered even when the note is unknown, but then nothing is saved and brainrotGet
    // has nothing to report on. The answer here is the job alone, while brainrotGet answers the
    // whole note.
    if (const auto noteId = integerOf(p.value("note_id", Json()));
        noteId && m_store.find(QStringLiteral("zub_notes"), *noteId))
        m_store.upsert(
            QStringLiteral("zub_notes"), *noteId, { { "brainrot", brainrot }, { "content", brainrot.dump() } });
    return Reply::ok(brainrot);
}

Reply StandInRest::brainrotGet(Call& call)
{
    const auto noteId = integerOf(call.params.value("note_id", Json()));
    Json* note = noteId ? m_store.find(QStringLiteral("zub_notes"), *noteId) : nullptr;
    if (!note)
        return Reply::ok();
    Json brainrot = note->value("brainrot", Json::object());
    if (!brainrot.is_object())
        brainrot = Json::object();
    // Counts as podcastGet does, but with its own counters, so a note's podcast polls do not move
    // its video along.
    if (m_store.brainrotPolls[*noteId]++ < m_store.brainrotLoadingPolls)
        return Reply::ok(*note);
    if (m_store.brainrotFailure) {
        brainrot["status"] = "error";
        brainrot["message"] = m_store.brainrotFailure->toStdString();
        return Reply::ok(m_store.upsert(
            QStringLiteral("zub_notes"), *noteId, { { "brainrot", brainrot }, { "content", brainrot.dump() } }));
    }
    brainrot["status"] = "success";
    // The job's own video when one is stored under its id, else the stand-in's one video.
    const QString own = QStringLiteral("source/brainrot/") + textOf(brainrot.value("job_id", Json("video"))) + ".mp4";
    const QString key = m_store.objects.find(own) != m_store.objects.end() ? own : QString::fromLatin1(kStandInBrainrotVideo);
    brainrot["url"] = (m_store.uploadUrlBase + key).toStdString();
    return Reply::ok(m_store.upsert(
        QStringLiteral("zub_notes"), *noteId, { { "brainrot", brainrot }, { "content", brainrot.dump() } }));
}

// One path for three lists; the request's "type" says which. A quiz or flash-card request whose
// "config" asks for a "count" (a number or its text) gets that many items.
Reply StandInRest::quiz(Call& call)
{
    const QString type = textOf(call.params.value("type", Json()));
    // To-do items are plain strings, unlike the objects of the other two lists, and "count" has no
    // effect on them.
    if (type == QLatin1String("todo"))
        return Reply::ok({ { "list", { "Review the notes", "Share the summary" } } });
    const bool flash = type == QLatin1String("flash");
    // A flash card's answer is text. A quiz answer is a position in "options" counted from 0, so 1
    // means "Canned data".
    Json canned = flash
        ? Json { { { "question", "What is a stand-in?" }, { "answer", "A substitute used for testing." } },
              { { "question", "Which port does it use?" }, { "answer", "One the OS chooses." } } }
        : Json { { { "question", "What does the stand-in server answer?" }, { "answer", 1 },
                     { "options", { "Nothing", "Canned data", "Random noise" } } },
              { { "question", "Where does it listen?" }, { "answer", 0 },
                  { "options", { "127.0.0.1", "Everywhere" } } } };
    const Json config = call.params.value("config", Json::object());
    // The key is checked first because reading a missing key from a const JSON object is not
    // allowed.
    const std::optional<qint64> count
        = config.is_object() && config.contains("count") ? integerOf(config["count"]) : std::nullopt;
    // No count, an unreadable one or a negative one gives the canned list; a count of 0 goes on
    // and gives an empty list.
    if (!count || *count < 0)
        return Reply::ok({ { "list", canned } });
    Json list = Json::array();
    for (qint64 i = 0; i < *count; ++i) {
        // Texts are numbered from 1 while i starts at 0. The quiz answer is i % 3, so four
        // questions have answers 0, 1, 2, 0, always within the three options.
        const std::string n = std::to_string(i + 1);
        if (flash)
            list.push_back({ { "question", "Card " + n + " front" }, { "answer", "Card " + n + " back" } });
        else
            list.push_back({ { "question", "Question " + n + " of the stand-in" }, { "answer", int(i % 3) },
                { "options", { "Option A" + n, "Option B" + n, "Option C" + n } } });
    }
    return Reply::ok({ { "list", list } });
}

Reply StandInRest::translation(Call& call)
{
    const std::string to = toStd(textOf(call.params.value("to", Json(""))));
    Json list = Json::array();
    // One output for each input, in the same order, so the caller can match them by position. With
    // "to" as "fr", "Hello" becomes "[fr] Hello".
    for (const Json& text : call.params.value("list", Json::array()))
        list.push_back("[" + to + "] " + toStd(textOf(text)));
    return Reply::ok({ { "list", list } });
}

Reply StandInRest::faq(Call& call)
{
    return Reply::ok({ { "list",
        { { { "title", "General" },
            { "list",
                { { { "title", "What is this server?" }, { "description", "A stand-in for the product's server." } },
                    { { "title", "Does it keep my data?" },
                        { "description", "Only in memory, until it stops." } } } } } } } });
}

// Imports recordings of the linked recorder account (records of "zub_recorder") as notebooks.
Reply StandInRest::recorderImport(Call& call)
{
    Json notebooks = Json::array();
    Json sources = Json::array();
    for (const Json& id : call.params.value("ids", Json::array())) {
        // Ids that are unreadable or name no recording are passed over without an error, so fewer
        // notebooks than ids may come back.
        const auto rid = integerOf(id);
        const Json* recording = rid ? m_store.find(QStringLiteral("zub_recorder"), *rid) : nullptr;
        if (!recording)
            continue;
        // Notebook and source share this title, so a later title call for the source finds it
        // before looking at the transcript.
        const Json title = recording->value("title", Json("Recording " + std::to_string(*rid)));
        const Json notebook = createRecord(call, QStringLiteral("zub_notebook"), { { "stat", 2 }, { "title", title } });
        notebooks.push_back(notebook);
        // The recorder's transcript is stored as an object, as the server's transcription leaves
        // it, and the source says it is synced so that the app fetches it.
        const QString key = QStringLiteral("source/audio2/recorder_%1.txt").arg(*rid);
        // A recording without a transcript gets a sentence of its own, and one that is not a
        // string is written out as JSON text. The prefix put before it has the form that
        // sourceTitle strips.
        const Json transcript = recording->value("transcript", Json("Imported recording " + std::to_string(*rid) + "."));
        // The transcript text form: "time(speaker): text", one line a segment.
        const std::string line = "00:00(A): " + (transcript.is_string() ? transcript.get<std::string>() : transcript.dump());
        // The key depends only on the recording's id, so importing a recording again overwrites
        // this object, though it makes a new notebook and source.
        m_store.objects[key] = { QByteArray::fromStdString(line), "text/plain", {} };
        // Whole-number division drops the rest: 65999 gives 65. A missing duration or one that is
        // not an integer becomes null, and the payload then has no "duration" key.
        const Json duration = recording->contains("duration") && (*recording)["duration"].is_number_integer()
            ? Json((*recording)["duration"].get<std::int64_t>() / 1000)
            : Json();
        Json payload = { { "is_sync", true }, { "url", toStd(m_store.uploadUrlBase + key) } };
        if (!duration.is_null())
            payload["duration"] = duration;
        // Added in the same pass as the notebook, so entries at the same position in the two lists
        // belong together.
        sources.push_back(createRecord(call, QStringLiteral("zub_source"),
            { { "nid", notebook["id"] }, { "title", title }, { "type", "audio2" }, { "payload", payload } }));
    }
    return Reply::ok({ { "notebooks", notebooks }, { "sources", sources } });
}

Reply StandInRest::chatCreate(Call& call)
{
    // The answer is complete when the record is made, so there is nothing to poll. The citations
    // are worked out from the request and the store at that moment and saved with it.
    Json record = { { "nid", call.params.value("nid", Json()) }, { "input", call.params.value("input", Json()) },
        { "output",
            { { "answer", kCannedText }, { "clip", Json::array() },
                { "citations", chatCitations(call.params, m_store) } } } };
    return Reply::ok(createRecord(call, QStringLiteral("zub_chat"), record));
}

} // namespace testserver
