#include "notes/actions/note_mixin.h"

#include "data/extensions/note_model_extension.h"
#include "data/net/rest/zub_track_apis.h"
#include "kit/async/spawn.h"
#include "kit/models/w_action_option.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_launch_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_share_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "notes/actions/note_export_targets.h"
#include "notes/media/note_utils.h"
#include "notes/model/note_share_links.h"
#include "notes/model/note_text_conversions.h"
#include "notes/store/note_provider.h"
#include "shell/services/export_services.h"
#include "shell/services/source_services.h"
#include "shell/utils/utils_extensions.h"

#include <nlohmann/json.hpp>

namespace NME = NoteModelExtension;

namespace {

using NoteExportJson = nlohmann::ordered_json;

struct NoteExportChoice {
    QString target;
    std::optional<QString> subAction {};
    bool withTitle = true;
    bool withWatermark = true;
};

void noteExportTrack(const QString& type, const NoteModel& note, bool withWatermark)
{
    NoteExportJson map = {
        { "type", type.toStdString() },
        { "payload",
            { { "note_id", note.id ? NoteExportJson(*note.id) : NoteExportJson(nullptr) },
                { "nid", nullptr },
                { "watermark", withWatermark } } },
    };
    // The payload names the notebook as "notebook_id".
    map["payload"].erase("nid");
    map["payload"]["notebook_id"] = note.nid ? NoteExportJson(*note.nid) : NoteExportJson(nullptr);
    spawn(ZubTrackApis::instance().create(std::move(map), true), QStringLiteral("NoteMixin.track"));
}

QString noteExportDate(const NoteModel& note)
{
    return note.created_time ? note.created_time->toIso8601String() : QString();
}

// Shares the note's web link; a note never shared before becomes web-sharable first.
QCoro::Task<void> noteExportShareLink(NoteModel note)
{
    const QString link = NME::getShareLink(note);
    if (!note.share_stat) {
        note.share_stat = 1;
        NoteExportJson changes = NoteExportJson::object();
        changes["share_stat"] = 1;
        NotePartialUpdateOptions options;
        options.updateTimeStamp = false;
        if (NoteProvider* provider = NoteProvider::find())
            co_await provider->partialUpdate(note, std::move(changes), std::move(options));
    }
    co_await WShareUtils::instance().shareUrl(link);
}

QCoro::Task<void> noteExportHandle(QPointer<NoteMixin> self, NoteModel note, NoteExportChoice choice)
{
    noteExportTrack(QStringLiteral("nt_share_") + choice.target, note, choice.withWatermark);
    try {
        const QString& target = choice.target;
        if (target == QLatin1String("reminders")) {
            // Reminders are written by a later part of the app; until then this fails cleanly.
            throw WException(QStringLiteral("error"), QStringLiteral("Reminders are not available."));
        } else if (target == QLatin1String("email")) {
            const QString text = NME::getContentToCopy(note, choice.withWatermark);
            const std::optional<QString> html = co_await NME::getContentToExportHtml(note, choice.withWatermark);
            const bool sent = co_await WLaunchUtils::launchEmailWithHtml(text, html, NME::cardDisplayTitle(note));
            if (!sent)
                co_await WCoreUtils::copy(text);
        } else if (target == QLatin1String("pdf")) {
            const std::optional<NotebookModel> notebook = Services::get<SourceServices>().currentNotebook();
            const QString fileName = noteExportPdfName(notebook, note);
            ExportServices& exporter = Services::get<ExportServices>();
            if (NME::isQuiz(note)) {
                const std::optional<QString> title = choice.withTitle && notebook
                    ? std::optional<QString>(notebook->title.value_or(QString()))
                    : std::nullopt;
                spawn(exporter.convertPlainTextAndShare(NME::toPdfPlainText(note),
                          choice.withTitle ? std::optional<QString>(noteExportDate(note)) : std::nullopt, title,
                          fileName, choice.withWatermark),
                    QStringLiteral("NoteMixin.pdf"));
            } else {
                spawn(exporter.convertAndShare(NME::toPdfMarkdown(note, choice.withWatermark),
                          noteExportDate(note),
                          choice.withTitle ? std::optional<QString>(NME::detailsDisplayTitle(note)) : std::nullopt,
                          fileName, choice.withWatermark),
                    QStringLiteral("NoteMixin.pdf"));
                noteExportTrack(QStringLiteral("nt_share_pdf"), note, choice.withWatermark);
            }
        } else if (target == QLatin1String("audio")) {
            if (choice.subAction == QStringLiteral("download") && NME::isPodcast(note)) {
                if (self)
                    co_await self->handleExportPodcastAudio(note);
            } else {
                co_await noteExportShareLink(note);
            }
        } else if (target == QLatin1String("video")) {
            if (NME::isPodcast(note)) {
                if (self)
                    spawn(self->handleSharePodcastVideo(note), QStringLiteral("NoteMixin.podcastVideo"));
            } else if (NME::isBrainrot(note) && choice.subAction == QStringLiteral("download")) {
                if (const std::optional<BrainrotModel> brainrot = NME::lazyBrainrot(note))
                    co_await NoteUtils::handleBrainrotDownload(*brainrot);
            } else {
                co_await noteExportShareLink(note);
            }
        } else {
            co_await WShareUtils::instance().shareText(
                NME::getContentToCopy(note, choice.withWatermark), NME::cardDisplayTitle(note));
        }
    } catch (...) {
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
    }
}

} // namespace

QCoro::Task<void> NoteMixin::handleNoteExport(NoteModel note)
{
    QPointer<NoteMixin> self(this);
    const QStringList targets = noteExportTargets(note);
    if (NME::isBrainrot(note) && !NME::lazyBrainrot(note))
        co_return;
    // Until the export sheets land, a plain action sheet offers the same targets and ids; a
    // podcast or short video offers its link and its download as separate rows.
    std::vector<WActionOption> options;
    const bool media = NME::isPodcast(note) || NME::isBrainrot(note);
    for (const QString& target : targets) {
        const QString label = wTr(noteExportTitleKey(target));
        if (media) {
            options.push_back({ .key = target + QStringLiteral(":link"), .label = label, .icon = std::nullopt });
            options.push_back({ .key = target + QStringLiteral(":download"), .label = label, .icon = std::nullopt });
        } else {
            options.push_back({ .key = target, .label = label, .icon = std::nullopt });
        }
    }
    QCoro::Task<std::optional<WActionOption>> ask
        = WPageUtils::showModalActionSheet(m_host, options, true, wTr(QStringLiteral("common.share")));
    const std::optional<WActionOption> chosen = co_await std::move(ask);
    if (!chosen)
        co_return;
    NoteExportChoice choice;
    const qsizetype colon = chosen->key.indexOf(QLatin1Char(':'));
    choice.target = colon < 0 ? chosen->key : chosen->key.left(colon);
    if (colon >= 0)
        choice.subAction = chosen->key.mid(colon + 1);
    QCoro::Task<void> handled = noteExportHandle(self, std::move(note), std::move(choice));
    co_await std::move(handled);
}

QCoro::Task<void> NoteMixin::handleNoteExportChoice(
    NoteModel note, QString target, std::optional<QString> subAction, bool withTitle, bool withWatermark)
{
    // Named first: GCC 12 destroys an aggregate temporary of a co_await expression twice.
    NoteExportChoice choice;
    choice.target = std::move(target);
    choice.subAction = std::move(subAction);
    choice.withTitle = withTitle;
    choice.withWatermark = withWatermark;
    QCoro::Task<void> handled = noteExportHandle(QPointer<NoteMixin>(this), std::move(note), std::move(choice));
    co_await std::move(handled);
}

QCoro::Task<void> NoteMixin::handleNoteShare(NoteModel note)
{
    try {
        if (NME::isPodcast(note) || NME::isMindmap(note)) {
            const QString url = NME::isPodcast(note) ? NME::podcastAudioUrl(note) : NME::mindmapUrl(note);
            const QStringList items(url);
            WLoadingUtils::showLoading();
            try {
                co_await WShareUtils::instance().shareFilesMayContainsNetworkFile(items, false, NME::displayTitle(note));
            } catch (...) {
                WLoadingUtils::dismiss();
                throw;
            }
            WLoadingUtils::dismiss();
        } else if (NME::isBrainrot(note)) {
            if (const std::optional<BrainrotModel> brainrot = NME::lazyBrainrot(note))
                co_await NoteUtils::handleBrainrotShare(*brainrot, note);
        } else {
            co_await WShareUtils::instance().shareText(NME::getContentToCopy(note, true), NME::cardDisplayTitle(note));
        }
    } catch (...) {
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
    }
    noteExportTrack(QStringLiteral("nt_share"), note, true);
}

QCoro::Task<void> NoteMixin::handleSharePodcastVideo(NoteModel note)
{
    Q_UNUSED(note);
    // The cover picker and the video render arrive with the media outputs.
    WLoadingUtils::showToast(wTr(QStringLiteral("mixin.note.failed_to_generate_video")));
    co_return;
}

QCoro::Task<void> NoteMixin::handleExportPodcastAudio(NoteModel note)
{
    co_await WShareUtilsExtension::shareNetworkFileAndShowLoading(
        m_host, NME::displayTitle(note), NME::podcastAudioUrl(note));
}
