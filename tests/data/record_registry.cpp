/*
 * Builds the table of records that tests walk through with allRecords(). An entry carries a name,
 * a sample as JSON text, the expected keys in encoding order and functions that run the record's
 * own fromJson, toJson and copy, so a test can handle different types without naming them. Samples
 * with several keys list them in another order than the expected keys, which lets a comparison
 * tell the encoder's order from the input's. Larger samples are assembled from the shared texts
 * defined above build().
 */
#include "record_registry.h"

#include "data/models/call_model.h"
#include "data/models/chat_record_model.h"
#include "data/models/folder_model.h"
#include "data/models/latest_note_model.h"
#include "data/models/mac_update_info.h"
#include "data/models/note_model.h"
#include "data/models/notebook_model.h"
#include "data/models/post_model.h"
#include "data/models/rag_chat_record_model.h"
#include "data/models/recorder_notebook.h"
#include "data/models/settings_model.h"
#include "data/models/source_model.h"
#include "data/models/template_model.h"
#include "data/models/website_summary_create_model.h"
#include "data/models/youtube_detail_model.h"
#include "kit/models/w_app_item_model.h"
#include "kit/models/w_image_model.h"
#include "kit/models/w_option_item.h"
#include "kit/models/w_record_codec.h"
#include "kit/models/w_recorder_method_channel_result.h"

namespace recordtest {

namespace {

// Binds the type R into two functions that capture nothing: one decodes and encodes again, the
// other checks that a copy equals its source. R therefore needs fromJson, toJson and a comparison.
// The values are given in the order of RecordEntry's members, so a change to that struct must be
// followed here and in decodeOnly.
template <class R> RecordEntry entry(std::string name, std::string sample, std::string keys, bool keepsNulls)
{
    return { std::move(name), std::move(sample), std::move(keys), keepsNulls,
        [](const Json& map) { return R::fromJson(map).toJson(); },
        [](const Json& map) {
            const R record = R::fromJson(map);
            return wCopyRecord(record) == record;
        } };
}

// For records that are read but not written back. There is no key list and no copy check, and
// since toJson is not called, R need not have one.
template <class R> RecordEntry decodeOnly(std::string name, std::string sample)
{
    RecordEntry e { std::move(name), std::move(sample), {}, true, {}, {}, false };
    e.cycle = [](const Json& map) {
        // The record itself is discarded; the call matters for the exception it may throw, which
        // passes on to the test.
        R::fromJson(map);
        return Json();
    };
    return e;
}

// The two dates differ in form: one has a T, milliseconds and no zone, the other a space,
// microseconds and a Z. The quotes are part of the text, so both can be put straight into a JSON
// map.
const char* const time1 = R"("2025-03-04T09:15:02.000")";
const char* const time2 = R"("2025-03-05 10:00:00.123456Z")";

// Returns two members without braces or a leading comma. A caller ends its own text with a comma
// and adds the closing brace, as in {"id":1, followed by times() and }.
std::string times()
{
    return std::string(R"("updated_time":)") + time2 + R"(,"created_time":)" + time1;
}

// Used three times: as a sample of its own, as a note's data and as a chat record's output. These
// shared strings are initialised in the order they are written, so a text must stand above any
// other that includes it.
const std::string output
    = R"({"citations":[{"quote":"q","source_id":-4,"start":0,"end":9}],"clip":["00:01"],)"
      R"("language":"en","answer":"A","stat":"done","note":"n","template_type":"t","template_id":3})";
const std::string podcast = R"({"transcript_list":["l1"],"speaker_2_voice":"b","speaker_1_voice":"a","audio_url":"u",)"
                            R"("storage_key":"k","message":"m","status":"loading"})";
const std::string brainrot
    = R"({"summary":"s","message":"m","status":"st","job_id":"j","url":"u","video_id":"v","voice_id":"o"})";
const std::string transcribe
    = R"({"show_speaker":true,"job_name":"j","error_message":"e","stat":"error","s3_output":"s",)"
      R"("result_url":"r"})";
const std::string word = R"({"content":"w","confidence":0.9,"timestamp":1.5,"duration":0.25})";
// Embeds the single word above in its list, so the nested record is decoded along with the
// segment.
const std::string kTranscriptSegmentJson = R"({"is_pending":false,"words":[)" + word
    + R"(],"speaker":"S","translation":"t","content":"c","start":1,"start_ms":1000})";
// Includes the transcribe text, and serves both as a sample of its own and inside the SourceModel
// sample.
const std::string sourcePayload
    = R"({"v":3,"tmp_audio":"t","continuous":true,"backup":false,"merged":true,"call_id":"c",)"
      R"("hide_speaker":true,"language":"en","lang":"en-US","translated_lang":"fr-FR",)"
      R"("mix_with_others":true,"translatable":true,"sharable":false,"is_live":true,)"
      R"("device_transcript":true,"show_speaker_label":true,"audio_status":4,"transcribe":)"
    + transcribe
    + R"(,"key_topics":["k"],"summary":"s","url":"u","text_length":10,"duration":60,"thumbnail_url":"th",)"
      R"("author_name":"au","public_url":"p","pdf_page":2,"file_size":12,"remote_url":"r","file_name":"f",)"
      R"("is_watch":false,"is_sync":true})";
// Fills the nested records and lists of a note, with zero, false and negative values among its
// members, so that a zero or false mistaken for absent would show up. It is also used inside the
// LatestNoteModel sample.
const std::string note
    = R"({"updated_time":"2025-03-05T10:00:00.000Z","created_time":"2025-03-04T09:15:02.000",)"
      R"("ws_output":"o","error_message":"e","ws":true,"ws_status":"creating","url":"u","mindmap":{"url":"m","data":"d"},)"
      R"("brainrot":)"
    + brainrot + R"(,"podcast":)" + podcast
    + R"(,"todo_list":[{"title":"t","is_complete":true}],"flash_list":[{"original_index":0,"question":"q","answer":"a"}],)"
      R"("quiz_list":[{"original_index":1,"question":"q","answer":0,"options":["x"]}],"data":)"
    + output
    + R"(,"content":"c","title":"T","is_local":false,"share_stat":1,"stat":8,"nid":2,"uid":1,"id":-5,"key":5})";

// The order of the entries matters to the seeded fuzz tests: they collect their keys from the
// samples in this order, so moving an entry or adding a new key changes the shapes they generate.
std::vector<RecordEntry> build()
{
    std::vector<RecordEntry> records;
    // The closing false says that this record leaves its nulls out; most entries pass true because
    // they write them.
    records.push_back(entry<NoteModel>("NoteModel", note,
        "key,id,uid,nid,stat,share_stat,is_local,title,content,data,quiz_list,flash_list,todo_list,podcast,brainrot,"
        "mindmap,url,ws_status,ws,error_message,ws_output,created_time,updated_time",
        false));
    // The suggestion member is text that itself holds a JSON list. The backslashes stay in the raw
    // string and are resolved by the JSON parser, which yields ["a"], beside the real list in
    // suggestion_list.
    records.push_back(entry<NotebookModel>("NotebookModel",
        R"({"share_stat":2,"is_local":true,"snippet":"s","suggestion_list":["a"],"suggestion":"[\"a\"]","tags":"x,y",)"
        R"("title":"T","stat":-7,"fid":9,"uid":1,"id":-3,)"
            + times() + "}",
        "id,uid,fid,stat,title,tags,suggestion,suggestion_list,snippet,is_local,share_stat,created_time,updated_time",
        true));
    // The source keeps its nulls while the payload inside it does not, as the next entry states,
    // so the rule is set for each record and not inherited.
    records.push_back(entry<SourceModel>("SourceModel",
        R"({"script":"s","audio_transcript":[)" + kTranscriptSegmentJson + R"(],"source_images":[{"local":"l","url":"u"}],"payload":)"
            + sourcePayload
            + R"(,"content":"c","type":"audio2","title":"T","is_local":true,"stat":1,"nid":2,"uid":1,"id":-9,)"
            + times() + "}",
        "id,uid,nid,stat,is_local,title,type,content,payload,source_images,audio_transcript,script,created_time,"
        "updated_time",
        true));
    records.push_back(entry<SourceModel::Payload>("SourceModel::Payload", sourcePayload,
        "is_sync,is_watch,file_name,remote_url,file_size,pdf_page,public_url,author_name,thumbnail_url,duration,"
        "text_length,url,summary,key_topics,transcribe,audio_status,show_speaker_label,device_transcript,is_live,"
        "sharable,translatable,mix_with_others,translated_lang,lang,language,hide_speaker,call_id,merged,backup,"
        "continuous,tmp_audio,v",
        false));
    records.push_back(entry<SourceImage>("SourceImage", R"({"local":"l","url":"u"})", "url,local", false));
    records.push_back(entry<AudioTranscript>(
        "AudioTranscript", kTranscriptSegmentJson, "start_ms,start,content,translation,speaker,words,is_pending", true));
    records.push_back(
        entry<AudioTranscriptWord>("AudioTranscriptWord", word, "duration,timestamp,confidence,content", true));
    records.push_back(entry<Transcribe>(
        "Transcribe", transcribe, "result_url,s3_output,stat,error_message,job_name,show_speaker", false));
    // The answer is a number here, while FlashModel below has a text under the same key.
    records.push_back(
        entry<QuizModel>("QuizModel", R"({"options":["a","b"],"answer":1,"question":"q","original_index":0})",
            "original_index,question,answer,options", true));
    records.push_back(entry<FlashModel>(
        "FlashModel", R"({"answer":"a","question":"q","original_index":2})", "original_index,question,answer", true));
    records.push_back(entry<TodoModel>("TodoModel", R"({"is_complete":false,"title":"t"})", "title,is_complete", true));
    records.push_back(entry<MindmapModel>("MindmapModel", R"({"data":"d","url":"u"})", "url,data", true));
    records.push_back(entry<PodcastModel>("PodcastModel", podcast,
        "status,message,storage_key,audio_url,speaker_1_voice,speaker_2_voice,transcript_list", true));
    records.push_back(
        entry<BrainrotModel>("BrainrotModel", brainrot, "voice_id,video_id,url,job_id,status,message,summary", true));
    // Marked as dropping nulls, in line with the empty Output that encodes as its two lists alone.
    records.push_back(
        entry<Output>("Output", output, "template_id,template_type,note,stat,answer,language,clip,citations", false));
    records.push_back(entry<Citation>(
        "Citation", R"({"quote":"q","end":3,"start":1,"source_id":7})", "source_id,start,end,quote", true));
    records.push_back(entry<ChatRecordModel>("ChatRecordModel",
        R"({"output":)" + output
            + R"(,"ws_output":"o","error_message":"e","input":"i","nid":3,"uid":2,"id":1,"ws":false,"ws_status":"error","key":9,)"
            + times() + "}",
        "key,ws_status,ws,id,uid,nid,input,error_message,ws_output,output,created_time,updated_time", true));
    // Type stands first in the sample but is expected last, after the two times.
    records.push_back(entry<RagChatRecordModel>("RagChatRecordModel",
        R"({"type":3,"recipe_id":"r","message":"m","output":"o","workspace_id":4,"input":"i","stat":2,"uid":-1,"id":1,)"
            + times() + "}",
        "id,uid,stat,input,workspace_id,output,message,recipe_id,created_time,updated_time,type", true));
    records.push_back(entry<RagWorkspaceModel>("RagWorkspaceModel", R"({"name":"n","uid":1,"id":2,)" + times() + "}",
        "id,uid,name,created_time,updated_time", true));
    records.push_back(entry<PreferenceModel>("PreferenceModel",
        R"({"citation":true,"instruction":"i","length":"short","language":"en","nid":3})",
        "nid,language,length,instruction,citation", true));
    records.push_back(
        entry<FolderModel>("FolderModel", R"({"ack":1,"name":"n","uid":-1,"fid":77,"rid":5,"id":1,)" + times() + "}",
            "id,rid,fid,uid,name,ack,created_time,updated_time", true));
    records.push_back(entry<TemplateModel>("TemplateModel",
        R"({"content":"p","type":"summary","lang":"en","title":"T","uid":1,"id":2,)" + times() + "}",
        "id,uid,title,lang,type,content,created_time,updated_time", true));
    records.push_back(entry<SettingsModel>("SettingsModel",
        R"({"status":0,"data":{"tags":["a"],"tag_enabled":true},"uid":1,"id":2,)" + times() + "}",
        "id,uid,data,status,created_time,updated_time", true));
    // The nested data record has its own entry, so a fault in it is reported under its own name as
    // well as through SettingsModel.
    records.push_back(entry<SettingsModel::Data>(
        "SettingsModel::Data", R"({"tags":["a"],"tag_enabled":true})", "tag_enabled,tags", true));
    // The post and its payload both have a type, given different values here (1 and 4), so mixing
    // them up would change the result.
    records.push_back(entry<PostModel>("PostModel",
        R"({"snippet":"s","payload":{"images":["i"],"video_url":"v","config":{"orientation":"square"},"message":"m","type":4},)"
        R"("title":"T","type":1,"stat":3,"nid":2,"uid":1,"id":5,)"
            + times() + "}",
        "id,uid,nid,stat,type,title,payload,snippet,created_time,updated_time", true));
    records.push_back(entry<PostModel::Payload>("PostModel::Payload",
        R"({"images":["i"],"video_url":"v","config":{"orientation":"vertical"},"message":"m","type":2})",
        "type,message,config,video_url,images", true));
    records.push_back(
        entry<PostModel::Config>("PostModel::Config", R"({"orientation":"square"})", "orientation", true));
    records.push_back(entry<PublishProfileModel>("PublishProfileModel",
        R"({"description":"d","title":"t","slug":"my-page","uid":1,"id":2,)" + times() + "}",
        "id,uid,slug,title,description,created_time,updated_time", true));
    records.push_back(entry<CallModel>("CallModel",
        R"({"duration":30,"status":3,"remote_id":"abc","v_num":"+1555","uid":1,"id":2,)" + times() + "}",
        "id,uid,v_num,remote_id,status,duration,created_time,updated_time", true));
    records.push_back(
        entry<PhoneCallModel>("PhoneCallModel", R"({"flag":0,"phone":"+1555","uid":1,"id":2,)" + times() + "}",
            "id,uid,phone,flag,created_time,updated_time", true));
    // Both stat and status exist as separate keys with different values, 2 and 1, and they stand
    // next to each other in the expected order.
    records.push_back(entry<RecorderNotebook>("RecorderNotebook",
        R"({"status":1,"stat":2,"transcript":"t","audio":"a","snippet":"s","suggestion":"g","title":"T",)"
        R"("trans_lang":"fr","lang":"en","duration":61000,"type":1,"uid":1,"id":2,)"
            + times() + "}",
        "id,uid,type,duration,lang,trans_lang,title,suggestion,snippet,audio,transcript,stat,status,created_time,"
        "updated_time",
        true));
    // The version is text although it looks like a number, while the sizes are integers.
    records.push_back(entry<YoutubeDetailModel>("YoutubeDetailModel",
        R"({"thumbnail_url":"tu","thumbnail_width":480,"thumbnail_height":360,"provider_url":"pu","provider_name":"pn",)"
        R"("version":"1.0","width":200,"height":113,"type":"video","author_url":"au","author_name":"an","title":"t"})",
        "title,author_name,author_url,type,height,width,version,provider_name,provider_url,thumbnail_height,"
        "thumbnail_width,thumbnail_url",
        true));
    // Holds a complete note in its list. The closing true concerns this record's own nulls; the
    // notes inside still drop theirs.
    records.push_back(entry<LatestNoteModel>("LatestNoteModel", R"({"id":3,"list":[)" + note + "]}", "list,id", true));
    records.push_back(entry<WebsiteSummaryCreateModel>(
        "WebsiteSummaryCreateModel", R"({"content":"c","title":"t"})", "title,content", true));
    records.push_back(entry<WAppItemModel>("WAppItemModel", R"({"icon":"i","url":"u","description":"d","title":"t"})",
        "title,description,url,icon", true));
    records.push_back(
        entry<WImageModel>("WImageModel", R"({"key":"k","file_name":"f","url":"u"})", "url,file_name,key", true));
    // The build number is given as text, which this record reads as well as an integer.
    records.push_back(decodeOnly<MacUpdateInfo>("MacUpdateInfo",
        R"({"release_notes":"r","download_url":"d","force_update":true,"latest_build":"12","latest_version":"1.2","has_update":true})"));
    // The colour 4294967295 is the largest unsigned 32-bit value. It does not fit a signed 32-bit
    // integer, so the sample exercises a wider range than small numbers would.
    records.push_back(decodeOnly<WOptionItem>("WOptionItem",
        R"({"hasSubAction":true,"iconColor":4294967295,"isActive":true,"icon":"i","description":"d","name":"n","id":"i"})"));
    records.push_back(decodeOnly<WRecorderMethodChannelResult>(
        "WRecorderMethodChannelResult", R"({"message":"m","data":[1],"type":"ok"})"));
    return records;
}

} // namespace

// The list is built on the first call and lives until the program ends, so references to its
// entries stay valid. A first call from another source file's static initialiser could come before
// the sample strings exist; call it from running tests.
const std::vector<RecordEntry>& allRecords()
{
    static const std::vector<RecordEntry> records = build();
    return records;
}

} // namespace recordtest
