/*
 * Carries out a note's export and share actions, from choosing a target to producing the text,
 * link, PDF, audio or video. Podcasts and brainrot notes first try the sheets of OutputServices
 * and fall back to a plain action sheet, while other notes get a CommonShareSheet with an optional
 * options step. The choices from these sheets end in noteExportHandle, which tracks the export,
 * branches on the target string and turns failures of the work it awaits into a toast. Since
 * sheets and jobs can outlast the page, coroutines hold the mixin through a QPointer and take the
 * note by value. The podcast video job also shares a small state object with its loading dialog,
 * so that either side can end the other.
 */
#include "notes/actions/note_mixin.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/extensions/note_model_extension.h"
#include "data/net/rest/zub_track_apis.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/models/w_action_option.h"
#include "kit/net/w_cancel_token.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/page_utils_extension.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_gallery_utils.h"
#include "kit/ui/w_launch_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_share_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"
#include "kit/w_path_utils.h"
#include "kit/w_string_utils.h"
#include "notes/actions/note_card_share.h"
#include "notes/actions/note_export_targets.h"
#include "notes/media/note_utils.h"
#include "notes/model/note_share_links.h"
#include "notes/model/note_text_conversions.h"
#include "notes/store/note_provider.h"
#include "recording/media/audio_utils.h"
#include "shell/services/chat_services.h"
#include "shell/services/export_services.h"
#include "shell/services/output_services.h"
#include "shell/services/source_services.h"
#include "shell/utils/utils_extensions.h"
#include "sources/files/file_utils.h"
#include "ui_kit/sheets/common_share_sheet.h"
#include "ui_kit/sheets/third_party_list.h"
#include "ui_kit/sheets/transcript_sheet.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace NME = NoteModelExtension;

namespace {

using NoteExportJson = nlohmann::ordered_json;

// One export request as noteExportHandle takes it. An unset subAction compares unequal to
// "download", so a choice without one takes the link branch where a target has both.
struct NoteExportChoice {
    QString target;
    std::optional<QString> subAction {};
    bool withTitle = true;
    bool withWatermark = true;
};

// Builds the tracking event as ordered JSON, with missing ids written as null rather than left
// out. The request is spawned, so the export does not wait for its answer.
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

// The creation time in ISO 8601 form, or an empty string for a note without one.
QString noteExportDate(const NoteModel& note)
{
    return note.created_time ? note.created_time->toIso8601String() : QString();
}

// Shares the note's web link; a note never shared before becomes web-sharable first. Without a
// web host there is no link to give, only the reason.
QCoro::Task<void> noteExportShareLink(NoteModel note)
{
    // The link is checked before anything is changed, so a failed check leaves the note's share
    // state as it was.
    const QString link = NoteSharing::getShareLink(note);
    if (!ConfigProviderExtension::isWebLink(link)) {
        WLoadingUtils::showToast(wTr(Msg::sheetShareWebLinksUnavailable));
        co_return;
    }
    // Sets the state on the local copy and sends the one changed field to the provider. The update
    // is awaited before the share opens, so the link is not handed out ahead of it. Without a
    // provider the update is skipped and the link is still shared.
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

// No mail application took the note: say so, and offer its text for the clipboard instead.
QCoro::Task<void> noteExportOfferCopy(QPointer<QWidget> context, QString text)
{
    // The dialog's answer decides: only a confirmation copies the text, and a cancel ends the
    // export without a further message.
    WConfirmDialogOptions options;
    options.title = wTr(Msg::mixinNoteNoMailApp);
    options.description = wTr(Msg::mixinNoteNoMailAppDesc);
    options.confirmText = wTr(Msg::commonCopy);
    options.cancelText = wTr(Msg::commonCancel);
    options.defaultType = WDefaultActionType::ok;
    options.isDestructiveAction = false;
    QCoro::Task<bool> asking = WPageUtils::showCenterConfirmDialog(context, std::move(options));
    if (co_await std::move(asking))
        co_await WCoreUtils::copy(text);
}

// Runs one export choice. `self` may become null while this waits, so the podcast branches that
// call back into the mixin test it first, and the others need only the note and the services.
// Awaited steps report failure through the catch at the end; work that is merely spawned goes on
// after this function has returned.
QCoro::Task<void> noteExportHandle(QPointer<NoteMixin> self, NoteModel note, NoteExportChoice choice)
{
    noteExportTrack(QStringLiteral("nt_share_") + choice.target, note, choice.withWatermark);
    try {
        // The reference stays valid across the awaits because `choice` is a by-value parameter and
        // lives in the coroutine's frame.
        const QString& target = choice.target;
        if (target == QLatin1String("reminders")) {
            WLoadingUtils::showLoading(true);
            // Exported again, the same note updates its reminders instead of adding them twice.
            const QString exportKey = QString::number(note.nid.value_or(0)) + QLatin1Char('_') + NoteProvider::storeKey(note);
            // The key joins the notebook id and the store key: notebook 12 and store key "abc"
            // give "12_abc", and a note without a notebook starts with "0_".
            QCoro::Task<QString> adding = Services::get<ChatServices>().addReminders(exportKey, NME::lazyTodoList(note));
            const QString list = co_await std::move(adding);
            WLoadingUtils::showSuccess(wTr(Msg::utilsRemindersSavedToList, { { QStringLiteral("list"), list } }));
        } else if (target == QLatin1String("email")) {
            // The plain text serves twice: as the mail's text beside the optional HTML, and as
            // what noteExportOfferCopy offers when the launch reports that nothing was sent.
            const QString text = NoteSharing::getContentToCopy(note, choice.withWatermark);
            const std::optional<QString> html
                = co_await NoteSharing::getContentToExportHtml(note, choice.withWatermark);
            const bool sent = co_await WLaunchUtils::launchEmailWithHtml(text, html, NME::cardDisplayTitle(note));
            if (!sent)
                co_await noteExportOfferCopy(self ? self->host() : nullptr, text);
        } else if (target == QLatin1String("pdf")) {
            // The notebook comes from the current selection, not from the note's nid, and may be
            // absent. The file name and the quiz title both have to cope with that.
            const std::optional<NotebookModel> notebook = Services::get<SourceServices>().currentNotebook();
            const QString fileName = noteExportPdfName(notebook, note);
            ExportServices& exporter = Services::get<ExportServices>();
            if (NME::isQuiz(note)) {
                // A title is passed only when it was asked for and a notebook is there. A notebook
                // without a title gives an empty string, which differs from the nullopt that means
                // no title.
                const std::optional<QString> title = choice.withTitle && notebook
                    ? std::optional<QString>(notebook->title.value_or(QString()))
                    : std::nullopt;
                // A quiz goes out as plain text under the notebook's title, and withTitle switches
                // its date off together with the title. The conversion is spawned, so this
                // function does not wait for the PDF.
                spawn(exporter.convertPlainTextAndShare(NoteSharing::toPdfPlainText(note),
                          choice.withTitle ? std::optional<QString>(noteExportDate(note)) : std::nullopt, title,
                          fileName, choice.withWatermark),
                    QStringLiteral("NoteMixin.pdf"));
            } else {
                // Other notes go out as Markdown under their own title. Here the date is passed
                // whatever withTitle says.
                spawn(exporter.convertAndShare(NoteSharing::toPdfMarkdown(note, choice.withWatermark),
                          noteExportDate(note),
                          choice.withTitle ? std::optional<QString>(NME::detailsDisplayTitle(note)) : std::nullopt,
                          fileName, choice.withWatermark),
                    QStringLiteral("NoteMixin.pdf"));
                noteExportTrack(QStringLiteral("nt_share_pdf"), note, choice.withWatermark);
            }
        } else if (target == QLatin1String("audio")) {
            // Only a podcast's "download" exports the audio file. A "link" choice, a choice
            // without a sub-action and a note that is no podcast all share the web link.
            if (choice.subAction == QStringLiteral("download") && NME::isPodcast(note)) {
                if (self)
                    co_await self->handleExportPodcastAudio(note);
            } else {
                co_await noteExportShareLink(note);
            }
        } else if (target == QLatin1String("video")) {
            // For a podcast the sub-action is not looked at: both "link" and "download" start the
            // video job. It is spawned because it runs through a picker, a download and a render,
            // with its own dialog and error messages.
            if (NME::isPodcast(note)) {
                if (self)
                    spawn(self->handleSharePodcastVideo(note), QStringLiteral("NoteMixin.podcastVideo"));
            } else if (NME::isBrainrot(note) && choice.subAction == QStringLiteral("download")) {
                // A brainrot note whose data cannot be read yields nullopt here, and the download
                // is then skipped without a message.
                if (const std::optional<BrainrotModel> brainrot = NME::lazyBrainrot(note))
                    co_await NoteUtils::handleBrainrotDownload(*brainrot, note);
            } else {
                co_await noteExportShareLink(note);
            }
        } else {
            // Each target not named above shares the note's text. The target string itself is not
            // passed on, so it matters here only for the tracking event.
            co_await WShareUtils::instance().shareText(
                NoteSharing::getContentToCopy(note, choice.withWatermark), NME::cardDisplayTitle(note));
        }
    } catch (...) {
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
    }
}

// What the podcast video job keeps while it runs.
struct NoteExportVideoJob {
    // True while the loading dialog still has to be closed. Whoever closes it clears this first,
    // so the dialog is popped once and not the route beneath it.
    bool dialogOpen = false;
    // Set just before the audio download and reset once it succeeds; null when the audio file is
    // already there.
    WCancelTokenPtr download;
    // Set just before the render and reset once its records have run out.
    WCancelTokenPtr render;
    // Remembers a cancel that comes while neither token is set, such as during the cover's
    // compression. The job checks it before rendering and again before saving.
    bool cancelled = false;
};

const WLogger& noteExportLogger()
{
    static const WLogger logger(QStringLiteral("NoteMixin"));
    return logger;
}

// The last lines of a failed render's ffmpeg log, with the run's files named by their role so that
// no path of the user's ends up in the log.
QString noteExportRenderLogTail(const QString& log, const QList<std::pair<QString, QString>>& files)
{
    // The replacements run in the order given, so files must come before the folder that holds
    // them. With the folder first, "/tmp/a.mp4" would become "<tmp>/a.mp4" and the full path would
    // no longer match its role. Empty paths are skipped because QString::replace with an empty
    // search string inserts the role between all characters.
    QString text = log;
    for (const auto& [path, role] : files)
        if (!path.isEmpty())
            text.replace(path, role);
    // The home folder comes last, since the temporary folder may lie inside it. A home of "/" has
    // length 1 and is left alone, or each slash in the log would turn into "~".
    const QString home = QDir::homePath();
    if (home.size() > 1)
        text.replace(home, QStringLiteral("~"));
    // Splitting on runs of both line-end characters also separates progress lines that end in a
    // bare carriage return. Empty parts are dropped so that they do not use up the tail.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts);
    constexpr qsizetype kTailLines = 8;
    // Keeps the end of the log: of 20 lines, mid(12) leaves the last 8, and a log of 8 lines or
    // fewer stays whole.
    if (lines.size() > kTailLines)
        lines = lines.mid(lines.size() - kTailLines);
    return lines.join(QLatin1Char('\n'));
}

// The dialog may also close by its own cancel; the job then leaves it alone.
QCoro::Task<void> noteExportFollowDialog(std::shared_ptr<NoteExportVideoJob> job, QCoro::Task<void> dialog)
{
    // Waits for the dialog to go, by whatever means. The shared pointer keeps the state alive even
    // if the job has finished by then.
    co_await std::move(dialog);
    job->dialogOpen = false;
}

} // namespace

// Chooses the sheet by the note's kind. A brainrot note without readable data shows nothing, and a
// note of neither special kind goes to showNoteExportSheet.
QCoro::Task<void> NoteMixin::handleNoteExport(NoteModel note)
{
    QPointer<NoteMixin> self(this);
    const QStringList targets = noteExportTargets(note);
    if (NME::isBrainrot(note) && !NME::lazyBrainrot(note))
        co_return;
    if (!NME::isPodcast(note) && !NME::isBrainrot(note)) {
        QCoro::Task<void> shown = showNoteExportSheet(std::move(note));
        co_await std::move(shown);
        co_return;
    }
    if (NME::isPodcast(note)) {
        // The sheet calls this later with its own copy of the note, so the export uses that one
        // rather than the note passed in here. The QPointer makes a late call do nothing once the
        // mixin is gone.
        auto forward = [self](const QString& target, const std::optional<QString>& subAction, const NoteModel& current) {
            if (!self)
                return;
            NoteExportChoice choice;
            choice.target = target;
            choice.subAction = subAction;
            spawn(noteExportHandle(self, current, std::move(choice)), QStringLiteral("NoteMixin.podcastExport"));
        };
        // A true result means that the output sheet dealt with the export. On false, control falls
        // through to the plain action sheet below.
        QCoro::Task<bool> showing = Services::get<OutputServices>().exportNote(
            m_host, OutputKind::podcast, note, ThirdPartyList::instance().pick(targets), std::move(forward));
        if (co_await std::move(showing))
            co_return;
    } else {
        auto forward = [self](const QString& target, const std::optional<QString>& subAction, const NoteModel& current) {
            if (!self)
                return;
            NoteExportChoice choice;
            choice.target = target;
            choice.subAction = subAction;
            spawn(noteExportHandle(self, current, std::move(choice)), QStringLiteral("NoteMixin.brainrotExport"));
        };
        QCoro::Task<bool> showing = Services::get<OutputServices>().exportNote(
            m_host, OutputKind::brainrot, note, ThirdPartyList::instance().pick(targets), std::move(forward));
        if (co_await std::move(showing))
            co_return;
    }
    // Without the outputs' export sheets, a plain action sheet offers the same targets, each as
    // its link and its download row.
    std::vector<WActionOption> options;
    // The key carries both parts of the choice: target "audio" gives "audio:link" and
    // "audio:download".
    for (const QString& target : targets) {
        const QString label = wTr(noteExportTitleKey(target));
        options.push_back({ .key = target + QStringLiteral(":link"), .label = label, .icon = std::nullopt });
        options.push_back({ .key = target + QStringLiteral(":download"), .label = label, .icon = std::nullopt });
    }
    QCoro::Task<std::optional<WActionOption>> ask
        = WPageUtils::showModalActionSheet(m_host, options, true, wTr(Msg::commonShare));
    const std::optional<WActionOption> chosen = co_await std::move(ask);
    if (!chosen)
        co_return;
    NoteExportChoice choice;
    // Undoes the key at its first colon: "audio:download" becomes target "audio" and sub-action
    // "download". A key without a colon would be the target as a whole, with the sub-action left
    // unset.
    const qsizetype colon = chosen->key.indexOf(QLatin1Char(':'));
    choice.target = colon < 0 ? chosen->key : chosen->key.left(colon);
    if (colon >= 0)
        choice.subAction = chosen->key.mid(colon + 1);
    QCoro::Task<void> handled = noteExportHandle(self, std::move(note), std::move(choice));
    co_await std::move(handled);
}

QCoro::Task<void> NoteMixin::showNoteExportSheet(NoteModel note)
{
    QPointer<NoteMixin> self(this);
    // The card may make the note web-sharable; later choices see that.
    auto current = std::make_shared<NoteModel>(note);
    QList<CommonShareItem> items;
    for (const WOptionItem& target : ThirdPartyList::instance().pick(noteExportTargets(note)))
        items.append(
            { .id = target.id, .title = target.name, .icon = target.icon.value_or(QString()), .showMore = true });
    CommonShareSheet::Params params;
    params.items = items;
    // A tap on the item itself exports with the default title and watermark options and no
    // sub-action. It reads `current` at the time of the tap, so a change made through the card is
    // included.
    params.onAction = [self, current](const CommonShareItem& item) {
        if (self)
            spawn(self->handleNoteExportChoice(*current, item.id), QStringLiteral("NoteMixin.export"));
    };
    params.onMore = [self, current](const CommonShareItem& item) {
        if (!self)
            return;
        // The export sheet is closed before the options step opens. This is why
        // showNoteExportOptions has to bring it back when the options are dismissed.
        WNavigatorUtils::safePop(self->m_host);
        spawn(self->showNoteExportOptions(*current, item), QStringLiteral("NoteMixin.exportOptions"));
    };
    if (note.is_local != true) {
        params.header = [current](QWidget*) {
            // The note is read back straight after construction because the signal is connected
            // only afterwards, and a change made in the constructor would be missed. The card is
            // also the connection's context object, so the connection ends with it.
            auto* card = new NoteCardShare(*current);
            *current = card->note();
            QObject::connect(card, &NoteCardShare::noteChanged, card, [current](const NoteModel& changed) {
                *current = changed;
            });
            return card;
        };
    }
    // The callbacks and the header must be set before this line, as `params` is moved into the
    // sheet.
    auto* sheet = new CommonShareSheet(std::move(params));
    QCoro::Task<std::optional<QVariant>> closed = WNavigatorUtils::showModalBottomSheet(m_host, sheet,
        WNavigatorUtils::SheetOptions { .barrierColor = myColorTheme().shareSheetBarrierColor().toQColor() });
    co_await std::move(closed);
}

QCoro::Task<void> NoteMixin::showNoteExportOptions(NoteModel note, CommonShareItem item)
{
    QPointer<NoteMixin> self(this);
    // Copied before `item` is moved into the sheet, since the target is needed again once the user
    // has answered.
    const QString target = item.id;
    QCoro::Task<std::optional<TranscriptSheetResult>> asking
        = TranscriptSheet::show(m_host, std::move(item), target == QLatin1String("pdf"), false);
    const std::optional<TranscriptSheetResult> options = co_await std::move(asking);
    // The page may have closed while the sheet was open, so the mixin is tested before its members
    // are used. The same test follows the delay below.
    if (!self)
        co_return;
    if (!options) {
        // Dismissed: back to the export sheet once this one has gone.
        co_await WUiClock::instance().delay(kExportSheetReopenMs);
        if (self)
            co_await self->handleNoteExport(std::move(note));
        co_return;
    }
    // The options step offers no sub-action, so an audio target chosen this way shares the link.
    co_await handleNoteExportChoice(std::move(note), target, std::nullopt, options->withTitle, options->withWatermark);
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
    // The outer catch turns a failure of any branch into a toast. It does not return, so the
    // tracking call at the end is reached after a failure as well.
    try {
        if (NME::isPodcast(note) || NME::isMindmap(note)) {
            const QString url
                = NME::isPodcast(note) ? NoteSharing::podcastAudioUrl(note) : NoteSharing::mindmapUrl(note);
            const QStringList items(url);
            WLoadingUtils::showLoading();
            // The loading indicator has to go on both paths. On failure it is dismissed here and
            // the error rethrown, so that the outer catch shows its toast without the indicator.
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
            co_await WShareUtils::instance().shareText(
                NoteSharing::getContentToCopy(note, true), NME::cardDisplayTitle(note));
        }
    } catch (...) {
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
    }
    noteExportTrack(QStringLiteral("nt_share"), note, true);
}

// Makes a video from the podcast's audio and one picked picture: pick, prepare the cover, fetch
// the audio, render, save to the gallery, clean up. After the first lines it uses only locals, the
// shared job and a guarded host pointer, so the run does not need the mixin to stay alive.
QCoro::Task<void> NoteMixin::handleSharePodcastVideo(NoteModel note)
{
    QPointer<QWidget> context(m_host);
    const QString folder = WPathUtils::instance().temporaryDirectoryPath();
    QString audioUrl;
    try {
        audioUrl = NoteSharing::podcastAudioUrl(note);
    } catch (...) {
        WLoadingUtils::showToast(wTr(Msg::mixinNoteFailedToGenerateVideo));
        co_return;
    }
    const QString audioExtension = WPathUtils::getFileExtension(audioUrl);
    const QString output
        = QDir(folder).filePath(QStringLiteral("Podcast Video ") + FileUtils::getDateFileName(QStringLiteral("mp4")));

    QString picked;
    try {
        // The picker says what the picture is for: the video's one still.
        picked = co_await WGalleryUtils::pick(WMediaTypeEnum::photo, wTr(Msg::mixinNoteChooseVideoCover));
    } catch (...) {
        // Nothing picked (or no access, already explained by the picker): nothing to say here.
        co_return;
    }

    auto job = std::make_shared<NoteExportVideoJob>();
    // Set before the dialog is started, because noteExportFollowDialog clears it on closing. Set
    // later, it could mark a closed dialog as open.
    job->dialogOpen = true;
    // The dialog's cancel action. It looks up the tokens when it runs, so one function serves both
    // the download and the render, and between the two the flag alone stops the job.
    auto cancel = [job, context] {
        if (job->download)
            job->download->cancel();
        // A render in progress stops too; its partial video is removed below.
        if (job->render)
            job->render->cancel();
        if (job->dialogOpen) {
            job->dialogOpen = false;
            WNavigatorUtils::safePop(context);
        }
        job->cancelled = true;
    };
    WStream<double> percent;
    // The dialog is spawned so that it stays up beside the work below. Render progress reaches it
    // through `percent`.
    spawn(noteExportFollowDialog(job,
              PageUtilsExtension::showLoadingDialog(context, wTr(Msg::commonItMayTakeAFewMinutesToGenerateHint),
                  std::move(cancel), wTr(Msg::mixinNoteGeneratingVideoDots), std::chrono::milliseconds(10000),
                  percent)),
        QStringLiteral("NoteMixin.podcastVideoDialog"));

    QString cover;
    try {
        QByteArray image = co_await GalleryUtilsExtension::compressImage(picked, 99, 960, 960);
        // If the stamping throws, the assignment does not take place and `image` still holds the
        // compressed picture.
        try {
            image = co_await Services::get<ExportServices>().addWatermark(image);
        } catch (...) {
            // An unstamped cover still makes a video.
        }
        // The random part keeps the covers of separate runs apart. The name is set before the file
        // is opened, so the cleanup below also finds a half-written cover.
        cover = QDir(folder).filePath(QStringLiteral("podcast_cover_") + WStringUtils::randomString(4)
            + QLatin1Char('.') + WPathUtils::getFileExtension(picked));
        QFile coverFile(cover);
        // The renderer is given the file's path, not the bytes, so the whole image must be on disk
        // first. A short write or a failed flush counts as an error, just like a failed open.
        if (!coverFile.open(QIODevice::WriteOnly) || coverFile.write(image) != image.size() || !coverFile.flush())
            throw WException(QStringLiteral("error"), coverFile.errorString());
        coverFile.close();

        // The download lands under a temporary name first, so a cancelled one leaves nothing here
        // to be taken for the whole file later.
        const QString audio = QDir(folder).filePath(
            QStringLiteral("podcast_audio_") + QString::number(note.id.value_or(-1)) + QLatin1Char('.') + audioExtension);
        // The audio is named by note id, for example podcast_audio_42.mp3, and is not removed at
        // the end. A second video of the same note finds it and skips the download.
        if (!QFileInfo::exists(audio)) {
            job->download = WCancelToken::create();
            co_await WGalleryUtils::download(audioUrl, audio, job->download);
            job->download.reset();
        }
        // Measured on the compressed and possibly stamped image, which is the one written to the
        // cover file, not on the picked original.
        const QSize size = WGalleryUtils::getImageSize(image);
        // Throwing a cancel exception leads into the catch below, which cleans up and shows no
        // message for that type.
        if (job->cancelled)
            throw WException::createCancelException();
        job->render = WCancelToken::create();
        auto reader = AudioUtils::instance()
                          .generateVideoAsync(audio, output, cover, QSizeF(size), job->render)
                          .reader();
        // Reads progress records until the stream ends. A failed record leaves the loop by
        // throwing, so the code after it runs only when no record reported a failure.
        while (const std::optional<WProgressStatus> record = co_await reader.next()) {
            if (!record->isSuccess) {
                const WException failure = record->exception.value_or(WException(QStringLiteral("error"), QString()));
                // Only a real failure with a stack trace is logged. The folder stands last in the
                // list because it is part of the paths before it.
                if (!failure.isCancelledError() && failure.stacktrace)
                    noteExportLogger().warning(QStringLiteral("podcast video render failed:\n")
                        + noteExportRenderLogTail(*failure.stacktrace,
                            { { audio, QStringLiteral("<audio>") }, { cover, QStringLiteral("<cover>") },
                                { output, QStringLiteral("<video>") }, { folder, QStringLiteral("<tmp>") } }));
                throw failure;
            }
            if (record->progress)
                percent.add(*record->progress);
        }
        job->render.reset();
        // A cancel can still arrive after the last record, when no render is left to stop. The
        // flag then keeps the video out of the gallery.
        if (!job->cancelled) {
            const std::optional<QString> saved = co_await WGalleryUtils::saveToGallery(output);
            NoteUtils::showVideoSaved(output, saved);
        }
    } catch (...) {
        // Failure and cancel both come here, possibly before any output exists. QFile::remove then
        // just returns false.
        QFile::remove(output);
        const WException error = WException::from(std::current_exception());
        if (error.type != QLatin1String("cancelled"))
            WLoadingUtils::showToast(wTr(Msg::mixinNoteFailedToGenerateVideo));
    }
    // Reached after success, failure and cancel alike, so the progress stream is closed in each
    // case. An empty cover name means that the run stopped before the cover was named.
    percent.close();
    if (!cover.isEmpty())
        QFile::remove(cover);
    // Still true only if neither the user nor the cancel action has closed the dialog. The host is
    // tested because the page may have gone during the render.
    if (job->dialogOpen) {
        job->dialogOpen = false;
        if (context)
            WNavigatorUtils::safePop(context);
    }
}

QCoro::Task<void> NoteMixin::handleExportPodcastAudio(NoteModel note)
{
    // The download shows its progress and the share ends with where the file went; a failure is
    // told here, as the page's buttons wait for nothing.
    try {
        // An empty address is turned into an exception so that it ends in the same log entry and
        // toast as a failed download.
        const QString url = NoteSharing::podcastAudioUrl(note);
        if (url.isEmpty())
            throw WException(QStringLiteral("error"), wTr(Msg::mixinNoteFailedToExportAudio));
        co_await WShareUtilsExtension::shareNetworkFileAndShowLoading(m_host, NME::displayTitle(note), url,
            noteExportName(Services::get<SourceServices>().currentNotebook(), note));
    } catch (...) {
        const WException error = WException::from(std::current_exception());
        // A cancel by the user is no failure, so it is neither logged nor shown.
        if (!error.isCancelledError()) {
            noteExportLogger().warning(QStringLiteral("podcast audio export failed: ") + error.toString());
            WLoadingUtils::showToast(wTr(Msg::mixinNoteFailedToExportAudio));
        }
    }
}
