/*
 * Takes a source from the chosen type to the stored entry in two steps. The first picks a handler
 * by type, which asks the user for input, uploads the text or transcript and fills in the model;
 * the second sorts the finished model by kind and adds it to a notebook. An empty result from the
 * first step means that the user backed out or that the problem was already shown in a toast,
 * while a failed text upload is thrown to the caller. The link sheets can be replaced for the
 * whole process, and the choice is read each time a sheet is opened.
 */
#include "sources/wizard/source_utils.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/net/external/external_apis.h"
#include "data/net/rest/source_apis.h"
#include "kit/async/spawn.h"
#include "kit/config/w_config_provider.h"
#include "kit/kit_message_keys.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "kit/w_logger.h"
#include "sources/files/file_utils.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/sheets/link_url_sheets.h"
#include "sources/store/source_provider.h"
#include "sources/store/source_uploads.h"
#include "sources/wizard/recorded_source_session.h"
#include "sources/wizard/source_utils_audio.h"
#include "sources/video/external_apis_captions.h"
#include "sources/video/youtube_video_url.h"
#include "ui_kit/sheets/text_sheet.h"

#include <nlohmann/json.hpp>

#include <QPointer>

#include <memory>

using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace {

// The text sheet's own limit, used while no remote configuration is at hand.
constexpr int kSourceYoutubeDetailsTimeoutMs = 8000;

// Holds the replacement sheet, created at first use. It is returned by reference so that the
// setter can write to it; an empty function means that no replacement is set.
SourceUtils::YoutubeUrlSheetFactory& sourceYoutubeSheetFactory()
{
    static SourceUtils::YoutubeUrlSheetFactory factory;
    return factory;
}

SourceUtils::WebsiteUrlSheetFactory& sourceWebsiteSheetFactory()
{
    static SourceUtils::WebsiteUrlSheetFactory factory;
    return factory;
}

// The match is exact and case-sensitive, so the type must already be lower-cased and without its
// "media_" part, as workingType returns it.
bool sourceIsAudioType(const QString& type)
{
    static const QStringList types { "audio", "audio2", "uploaded_audio", "uploaded_audio2", "audio3", "audio4",
        "audio5" };
    return types.contains(type);
}

WException sourceTmpError()
{
    return WException(QStringLiteral("error"), wTr(Msg::messageTmpError));
}

// Creates the payload when there is none, so callers can write fields without a check. The
// reference points into the source and must not be used once the source has been moved.
SourceModel::Payload& sourcePayload(SourceModel& source)
{
    if (!source.payload)
        source.payload = SourceModel::Payload {};
    return *source.payload;
}

// Shows a sheet built around its submit callback; the submitted value, none when closed otherwise.
template <typename T>
QCoro::Task<std::optional<T>> sourceShowSubmitSheet(
    QWidget* context, std::function<QWidget*(std::function<void(const T&)>)> factory)
{
    // Both holders are shared with the callback, which is made before the sheet exists and may
    // outlast this coroutine's locals.
    auto answer = std::make_shared<std::optional<T>>();
    auto sheet = std::make_shared<QPointer<QWidget>>();
    QWidget* view = factory([answer, sheet](const T& value) {
        // Only the first submit counts. A second one, such as a double tap while the sheet is
        // closing, neither changes the answer nor pops another route.
        if (answer->has_value())
            return;
        *answer = value;
        if (*sheet)
            WNavigatorUtils::safePop(sheet->data());
    });
    *sheet = view;
    QCoro::Task<std::optional<QVariant>> shown = WNavigatorUtils::showModalBottomSheet(context, view);
    co_await shown;
    co_return *answer;
}

// The link sheets in use: the ones set, else the app's own.
SourceUtils::YoutubeUrlSheetFactory sourceYoutubeSheet()
{
    // The result is a copy, so a later change of the replacement does not affect a sheet already
    // being opened.
    const SourceUtils::YoutubeUrlSheetFactory& set = sourceYoutubeSheetFactory();
    return set ? set : [](std::function<void(const YoutubeUrlData&)> onSubmit) -> QWidget* {
        return new YoutubeUrlSheet(std::move(onSubmit));
    };
}

SourceUtils::WebsiteUrlSheetFactory sourceWebsiteSheet()
{
    const SourceUtils::WebsiteUrlSheetFactory& set = sourceWebsiteSheetFactory();
    return set ? set : [](std::function<void(const WebsiteMeta&)> onSubmit) -> QWidget* {
        return new WebsiteUrlSheet(std::move(onSubmit));
    };
}

} // namespace

const WLogger& SourceUtils::logger()
{
    static const WLogger instance(QStringLiteral("NoteSourceHandler"));
    return instance;
}

// Passing an empty function brings the app's own sheet back.
void SourceUtils::setYoutubeUrlSheet(YoutubeUrlSheetFactory factory)
{
    sourceYoutubeSheetFactory() = std::move(factory);
}

void SourceUtils::setWebsiteUrlSheet(WebsiteUrlSheetFactory factory)
{
    sourceWebsiteSheetFactory() = std::move(factory);
}

QString SourceUtils::workingType(const QString& type)
{
    // Lower-casing comes first so that the prefix is found in any case: "Media_PDF" becomes
    // "media_pdf" and then "pdf".
    QString working = type.toLower();
    const qsizetype at = working.indexOf(QLatin1String("media_"));
    if (at >= 0)
        working.remove(at, 6);
    return working;
}

QCoro::Task<std::optional<SourceModel>> SourceUtils::beforeCreateSource(
    QWidget* context, QString type, bool isLive, bool deviceTranscript, SourceCreateInputs inputs)
{
    const QString working = workingType(type);
    // Taken from the type as given, because the working type has already lost the prefix. For
    // "media_image" the working type is "image" and shared is true.
    const bool shared = type.toLower().startsWith(QLatin1String("media_"));
    SourceModel source;
    source.type = working;
    SourceModel::Payload payload;
    payload.translatable = false;
    payload.mix_with_others = false;
    source.payload = payload;

    if (sourceIsAudioType(working)) {
        QCoro::Task<std::optional<SourceModel>> road
            = SourceUtilsAudio::handleAudioBefore(context, std::move(source), isLive, deviceTranscript, inputs.file);
        co_return co_await road;
    }
    // The lambda runs at once and only picks the handler, so its references to the locals do not
    // outlive them. One branch is taken, and therefore the source is moved once. The inputs stay
    // in this coroutine until the chosen handler has finished.
    QCoro::Task<std::optional<SourceModel>> road = [&] {
        if (working == QLatin1String("web"))
            return handleWebsiteSource(context, std::move(source));
        if (working == QLatin1String("youtube") || working == QLatin1String("youtube2"))
            return handleYoutubeSource(context, std::move(source));
        if (working == QLatin1String("pdf") || working == QLatin1String("pdf2"))
            return handlePdfSource(context, std::move(source), inputs.file);
        if (working == QLatin1String("image") || working == QLatin1String("camera"))
            return handleImageSource(context, std::move(source), working, shared, std::move(inputs));
        // Every type not matched above ends up here, so an unknown type opens the text sheet
        // instead of failing.
        return handleTextSource(context, std::move(source), inputs.content);
    }();
    co_return co_await road;
}

QCoro::Task<std::optional<SourceModel>> SourceUtils::handleTextSource(
    QWidget* context, SourceModel source, std::optional<QString> content)
{
    if (!context)
        co_return std::nullopt;
    std::optional<TextForm> initial;
    // Blank content does not prefill the sheet. Other content goes in untrimmed, as it was
    // received.
    if (content && !content->trimmed().isEmpty())
        initial = TextForm { { QStringLiteral("text"), *content } };
    const std::optional<TextForm> answer = co_await showSourceTextFormDialog(context, true, initial, std::nullopt);
    if (!answer)
        co_return std::nullopt;
    // The dialog drops an empty title from its answer, so the key is present only when there is a
    // title to take over.
    if (answer->contains(QStringLiteral("title")))
        source.title = answer->value(QStringLiteral("title"));
    source.content = answer->value(QStringLiteral("text"));

    // The content has to be set before this call, because the upload works on a copy of the source
    // made here. A failed upload throws, and the payload lines below are not reached.
    QCoro::Task<std::optional<QString>> storing = storeSourceText(source);
    const std::optional<QString> url = co_await storing;
    SourceModel::Payload& payload = sourcePayload(source);
    payload.url = url;
    // Counted in UTF-16 units, on the text exactly as the sheet returned it.
    payload.text_length = source.content->size();
    co_return source;
}

QCoro::Task<std::optional<SourceModel>> SourceUtils::handleWebsiteSource(QWidget* context, SourceModel source)
{
    QCoro::Task<std::optional<WebsiteMeta>> asking = sourceShowSubmitSheet<WebsiteMeta>(context, sourceWebsiteSheet());
    const std::optional<WebsiteMeta> page = co_await asking;
    if (!page)
        co_return std::nullopt;
    source.title = page->title;
    source.content = page->content;

    // Two addresses are kept apart: the upload's result goes to url, and the page the text was
    // read from goes to remote_url. The upload must come first, as it yields the former.
    QCoro::Task<std::optional<QString>> storing = storeSourceText(source);
    const std::optional<QString> url = co_await storing;
    SourceModel::Payload& payload = sourcePayload(source);
    payload.url = url;
    payload.remote_url = page->url;
    payload.text_length = page->content.size();
    co_return source;
}

QCoro::Task<std::optional<SourceModel>> SourceUtils::handleYoutubeSource(QWidget* context, SourceModel source)
{
    QCoro::Task<std::optional<YoutubeUrlData>> asking
        = sourceShowSubmitSheet<YoutubeUrlData>(context, sourceYoutubeSheet());
    const std::optional<YoutubeUrlData> link = co_await asking;
    if (!link || link->url.trimmed().isEmpty())
        co_return std::nullopt;
    // The id is parsed from the entered link here; the id that the sheet submits along with it is
    // not used. A link that yields no id ends the flow with a toast before anything is loaded.
    const std::optional<QString> videoId = YoutubeVideoUrl::parseVideoId(link->url);
    if (!videoId) {
        WLoadingUtils::showToast(wTr(Msg::sheetYoutubeInvalidYoutubeUrl));
        co_return std::nullopt;
    }
    const QString id = *videoId;
    // Stays up across all the steps below and is taken down on both ways out, in the first catch
    // block and at the end.
    WLoadingUtils::showLoadingWithDetails();

    try {
        // Captions.
        const WCancelTokenPtr captionsToken = WCancelToken::create();
        QCoro::Task<QList<AudioTranscript>> captions = WLoadingUtils::showAsyncLoading(
            [id](WAsyncLoadingContextPtr) { return ExternalApisCaptions::getYoutubeTranscription(id); }, std::nullopt,
            std::nullopt, [captionsToken] { captionsToken->cancel(); });
        const QList<AudioTranscript> segments = co_await captions;
        // Must come before the upload below, whose lambda copies the source: transcripts set later
        // would not be in the uploaded file.
        setLazyAudioTranscripts(source, segments);

        // The transcript file.
        const WCancelTokenPtr fileToken = WCancelToken::create();
        QCoro::Task<SourceUploads::GcpUpload> storing = WLoadingUtils::showAsyncLoading(
            [source, fileToken](WAsyncLoadingContextPtr) { return SourceUploads::uploadToGcp(source, fileToken); },
            std::nullopt, std::nullopt, [fileToken] { fileToken->cancel(); });
        const SourceUploads::GcpUpload uploaded = co_await storing;
        if (!uploaded.isSuccess)
            throw sourceTmpError();
        SourceModel::Payload& payload = sourcePayload(source);
        // Unlike for a web page, url holds the video link here and remote_url the uploaded
        // transcript.
        payload.url = link->url;
        payload.remote_url = uploaded.url;
    } catch (...) {
        // Captions and their file are required, so any failure ends the flow. The error is shown
        // here and not passed on; the caller gets the same empty result as for a closed sheet.
        WLoadingUtils::dismiss();
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
        co_return std::nullopt;
    }

    // Details: the source goes on without them when they fail.
    try {
        // The details have their own token and a limit of 8000 ms, or 8 seconds, so a slow or
        // cancelled read costs only the title, thumbnail and author.
        const WCancelTokenPtr detailsToken = WCancelToken::create();
        QCoro::Task<YoutubeDetailModel> reading = WLoadingUtils::showAsyncLoading(
            [id, detailsToken](WAsyncLoadingContextPtr) {
                return ExternalApis::getYoutubeDetails(id, detailsToken, kSourceYoutubeDetailsTimeoutMs);
            },
            std::nullopt, std::nullopt, [detailsToken] { detailsToken->cancel(); });
        const YoutubeDetailModel details = co_await reading;
        // The fields are written only once the whole read has succeeded; a failed read leaves the
        // source as the caption step left it.
        source.title = details.title;
        SourceModel::Payload& payload = sourcePayload(source);
        payload.thumbnail_url = details.thumbnail_url;
        payload.author_name = details.author_name;
    } catch (...) {
        logger().warning(
            { QStringLiteral("video details failed:"), WException::from(std::current_exception()).message });
    }
    WLoadingUtils::dismiss();
    co_return source;
}

// Uploads the source's text under a loading indicator and returns the address of the stored file.
// It takes the source by value, so the caller's own copy stays complete.
QCoro::Task<std::optional<QString>> SourceUtils::storeSourceText(SourceModel source)
{
    WLoadingUtils::showLoading();
    const SourceUploads::GcpUpload uploaded = co_await SourceUploads::uploadToGcp(source);
    // Taken down before the result is checked, so an upload reported as unsuccessful does not
    // leave the indicator over the error.
    WLoadingUtils::dismiss();
    if (!uploaded.isSuccess)
        throw sourceTmpError();
    co_return uploaded.url;
}

QCoro::Task<std::optional<SourceUtils::TextForm>> SourceUtils::showSourceTextFormDialog(
    QWidget* context, bool autofocus, std::optional<TextForm> initialForm, std::optional<QString> title)
{
    // Without an initial form the sheet starts from an empty "text" entry, so that key is there in
    // either case.
    const TextForm initial = initialForm.value_or(TextForm { { QStringLiteral("text"), QString() } });
    // Without a configuration the sheet's own maximum holds.
    const std::optional<qsizetype> maxLength = WKeys::instance().holder<WConfigProvider>()
        ? std::optional<qsizetype>(ConfigProviderExtension::inForce().textSourceMaxLengthV2())
        : std::nullopt;
    QVariantMap data;
    for (auto it = initial.begin(); it != initial.end(); ++it)
        data.insert(it.key(), it.value());
    auto answer = std::make_shared<std::optional<TextForm>>();
    auto guard = std::make_shared<QPointer<QWidget>>();
    // The submit callback: the initial form with the entered text, without an empty title.
    auto* sheet = new TextSheet({
        .data = data,
        .maxLength = maxLength,
        .title = title,
        .autofocus = autofocus,
        .onSubmit =
            [answer, guard](const QVariantMap& result) {
                // The form is rebuilt from everything the sheet returns, each value as a string.
                // An empty title is removed, which lets callers test for the key alone.
                TextForm form;
                for (auto it = result.begin(); it != result.end(); ++it)
                    form.insert(it.key(), it.value().toString());
                if (form.value(QStringLiteral("title")).isEmpty())
                    form.remove(QStringLiteral("title"));
                *answer = form;
                if (*guard)
                    WNavigatorUtils::safePop(guard->data());
            },
    });
    *guard = sheet;
    QCoro::Task<std::optional<QVariant>> shown
        = WNavigatorUtils::showModalBottomSheet(context, sheet, { .withModal = true });
    // Waits until the sheet is gone, whether submitted or dismissed. Only a submit fills the
    // answer, so a dismissed sheet gives none.
    co_await shown;
    co_return *answer;
}

QCoro::Task<std::optional<SourceModel>> SourceUtils::handleCreateSource(
    NotebookModel notebook, SourceModel source, bool useDeviceTranscribe, WCancelTokenPtr cancelToken)
{
    // The first matching kind wins, and each branch moves the arguments away and returns. The
    // device transcription choice reaches only recorded audio; the other roads do not take it.
    if (isUploadedAudio(source)) {
        QCoro::Task<std::optional<SourceModel>> road = SourceUtilsAudio::_handleCreateUploadedAudioSource(
            std::move(notebook), std::move(source), std::move(cancelToken));
        co_return co_await road;
    }
    if (isRecordedAudio(source)) {
        QCoro::Task<std::optional<SourceModel>> road = RecordedSourceSession::start(
            std::move(notebook), std::move(source), std::move(cancelToken), useDeviceTranscribe);
        co_return co_await road;
    }
    if (isYoutube(source)) {
        QCoro::Task<std::optional<SourceModel>> road
            = _handleCreateYoutubeSource(std::move(notebook), std::move(source), std::move(cancelToken));
        co_return co_await road;
    }
    if (isText(source) || isWebsite(source) || isImage(source)) {
        QCoro::Task<std::optional<SourceModel>> road
            = _handleCreateImageSource(std::move(notebook), std::move(source), std::move(cancelToken));
        co_return co_await road;
    }
    // Reached when no kind matches. This is an exception and not an empty result, so the caller
    // can tell it from a user who backed out.
    throw WException(QStringLiteral("error"), wTr(Msg::handlersNoteSourceFailedToCreateSourceUnknownType));
}

QCoro::Task<std::optional<SourceModel>> SourceUtils::_handleCreateYoutubeSource(
    NotebookModel notebook, SourceModel source, WCancelTokenPtr cancelToken)
{
    // The notebook's title replaces whatever title the source had, including one read from the
    // video details. It is copied before the notebook is moved into the next call.
    source.title = notebook.title;
    QCoro::Task<std::optional<SourceModel>> road
        = _handleCreateImageSource(std::move(notebook), std::move(source), std::move(cancelToken));
    co_return co_await road;
}

// The common last step for text, web page, image and video sources: it ties the source to the
// notebook and adds it to the store. The result is the model that the store hands back, not the
// one passed in.
QCoro::Task<std::optional<SourceModel>> SourceUtils::_handleCreateImageSource(
    NotebookModel notebook, SourceModel source, WCancelTokenPtr cancelToken)
{
    SourceProvider* provider = SourceProvider::find();
    // Without a store there is nowhere to put the source, so this throws the general temporary
    // error before anything is changed.
    if (!provider)
        throw sourceTmpError();
    // The notebook id has to be set before the add, which takes the source away.
    source.nid = notebook.id;
    QCoro::Task<SourceModel> adding = provider->add(std::move(source), std::move(cancelToken));
    co_return co_await adding;
}
