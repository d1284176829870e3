/*
 * Fills the configured link templates with a note's ids, and signs the stored addresses of its
 * media for reading. Both link builders use the same filler; they differ in the template and in
 * the form of the note id, encoded for the web page and plain decimal for the short video.
 */
#include "notes/model/note_share_links.h"

#include "data/config/config_provider_extension.h"
#include "data/extensions/note_model_extension.h"
#include "data/net/signed_url/upload_apis.h"
#include "kit/crypto/w_crypto_utils.h"
#include "shell/services/notebook_services.h"
#include "shell/services/output_services.h"

using namespace NoteModelExtension;

namespace NoteSharing {

namespace {

QString shareLinkDecimal(const std::optional<qint64>& value)
{
    return QString::number(value.value_or(-1));
}

// The share identifier of the note's notebook; empty when the notebook is not in the list.
QString shareLinkNotebookShareId(const NoteModel& note)
{
    // A note without `nid` searches for -1. A notebook whose id is missing does not match it,
    // since an empty optional never equals a number.
    const qint64 nid = note.nid.value_or(-1);
    for (const NotebookModel& notebook : Services::get<NotebookServices>().list())
        if (notebook.id == nid)
            return WCryptoUtils::instance().wEncode(notebook.uid.value_or(-1), notebook.id.value_or(-1));
    return {};
}

QString shareLinkFill(QString link, const NoteModel& note, const QString& noteId)
{
    // Replacing a placeholder the template lacks changes nothing, so a template may use some of
    // the four and leave out the rest.
    link.replace(QStringLiteral("{share_id}"), shareLinkNotebookShareId(note));
    link.replace(QStringLiteral("{uid}"), shareLinkDecimal(note.uid));
    link.replace(QStringLiteral("{nid}"), shareLinkDecimal(note.nid));
    link.replace(QStringLiteral("{note_id}"), noteId);
    return link;
}

QString shareLinkSigned(const std::optional<QString>& url)
{
    // Returns before signing, which can raise, when there is no address to sign.
    if (!url || url->isEmpty())
        return {};
    return UploadApis::instance().getSignedUrl(*url);
}

} // namespace

QString getShareId(const NoteModel& note)
{
    return WCryptoUtils::instance().wEncode2(note.id.value_or(-1));
}

QString getShareLink(const NoteModel& note)
{
    const QString link = ConfigProviderExtension::inForce().getNotebookNoteShareTemplate(noteType(note));
    return shareLinkFill(link, note, getShareId(note));
}

bool webSharable(const NoteModel& note)
{
    // Only the lowest bit counts: 3 is sharable, 2 is not, and a missing value reads as 0.
    return (note.share_stat.value_or(0) & 0x1) != 0;
}

std::optional<QString> getVideoShareLink(const NoteModel& note)
{
    if (!isBrainrot(note))
        return std::nullopt;
    return getBrainrotVideoShareLink(note);
}

QString getBrainrotVideoShareLink(const NoteModel& note)
{
    const QString link = ConfigProviderExtension::inForce().notebookBrainrotShareLinkTemplate();
    return shareLinkFill(link, note, shareLinkDecimal(note.id));
}

QString mindmapUrl(NoteModel& note)
{
    const auto mindmap = lazyMindmap(note);
    return shareLinkSigned(mindmap ? mindmap->url : std::nullopt);
}

QString podcastAudioUrl(NoteModel& note)
{
    const auto podcast = lazyPodcast(note);
    return shareLinkSigned(podcast ? podcast->audio_url : std::nullopt);
}

std::optional<WOptionItem> brainrotTemplate(NoteModel& note)
{
    const QList<WOptionItem> options = Services::get<OutputServices>().brainrotOptions();
    const auto brainrot = lazyBrainrot(note);
    // A missing payload or video_id becomes an empty text; unless an option has an empty id, the
    // first option is then used.
    const QString videoId = brainrot ? brainrot->video_id.value_or(QString()) : QString();
    for (const WOptionItem& option : options)
        if (option.id == videoId)
            return option;
    if (options.isEmpty())
        return std::nullopt;
    return options.first();
}

} // namespace NoteSharing
