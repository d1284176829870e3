/*
 * Chooses the text that stands for a source, uploads it as one UTF-8 file under a folder named
 * after the source's type, and reports the upload's outcome as a GcpUpload, so an upload failure
 * reaches the caller as a result.
 */
#include "sources/store/source_uploads.h"

#include "data/extensions/source_model_extension.h"
#include "data/net/signed_url/upload_apis.h"
#include "sources/model/note_source_model_extension.h"

using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace SourceUploads {

QCoro::Task<GcpUpload> uploadToGcp(
    SourceModel source, WCancelTokenPtr cancelToken, std::optional<QString> content)
{
    // A passed empty string counts as given, so it skips the source's own text and ends below as
    // success without a url.
    if (!content) {
        if (isText2(source) || isWebsite(source)) {
            content = source.content;
        } else {
            const QList<AudioTranscript> segments = lazyAudioTranscripts(source);
            if (!segments.isEmpty())
                content = ListAudioTranscriptExtension::toContent(segments, true);
        }
    }
    if (!content || content->isEmpty())
        co_return GcpUpload { true, std::nullopt };
    const QString folder = QStringLiteral("source/") + source.type.value_or(QStringLiteral("text"));
    try {
        UploadOptions options;
        options.bytes = content->toUtf8();
        options.maxRetry = 3;
        options.cancelToken = cancelToken;
        const QString fileName = QStringLiteral("content.txt");
        const WImageModel uploaded = co_await UploadApis::instance().upload(fileName, folder, std::move(options));
        co_return GcpUpload { true, uploaded.url };
    } catch (...) {
        // The cause of the failure is dropped here; the caller only learns that there is no url.
        co_return GcpUpload { false, std::nullopt };
    }
}

} // namespace SourceUploads
