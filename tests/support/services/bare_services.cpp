#include "support/services/bare_services.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/source_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/models/w_action_option.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_route.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "shell/layout/page_layout.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/navigation/w_navigator_observer.h"
#include "shell/review/review_prompt.h"
#include "shell/w_event_emitter_extension.h"
#include "support/services/service_placeholder_page.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <nlohmann/json.hpp>

#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

#include <cmath>

namespace testsupport {

namespace {

// Every suite that links these answers the services it does not install with them.
const bool bareServicesStandIn = [] {
    // Runs while the program's static objects are set up, before any test asks for a service, so
    // no suite has to call it.
    Services::setStandInsForTests([](std::type_index type) -> std::shared_ptr<void> {
        // The match is on the exact interface type. make_shared keeps the concrete type's
        // destructor in the control block, so the object is destroyed as what it is even though it
        // travels as shared_ptr<void>.
        if (type == typeid(NotebookServices))
            return std::make_shared<BareNotebookServices>();
        if (type == typeid(SourceServices))
            return std::make_shared<BareSourceServices>();
        if (type == typeid(FolderServices))
            return std::make_shared<BareFolderServices>();
        if (type == typeid(ExportServices))
            return std::make_shared<BareExportServices>();
        if (type == typeid(ChatServices))
            return std::make_shared<BareChatServices>();
        if (type == typeid(RecordingServices))
            return std::make_shared<BareRecordingServices>();
        if (type == typeid(AccountServices))
            return std::make_shared<BareAccountServices>();
        if (type == typeid(OutputServices))
            return std::make_shared<BareOutputServices>();
        if (type == typeid(NoteServices))
            return std::make_shared<BareNoteServices>();
        return nullptr;
    });
    return true;
}();

} // namespace

QList<NotebookModel> BareNotebookServices::list() const
{
    return {};
}

QList<NotebookModel> BareNotebookServices::listSoFar() const
{
    // Goes through list() so that the partial and the full list agree.
    return list();
}

bool BareNotebookServices::isWhole() const
{
    // An empty list counts as complete, so a caller that waits for the whole list does not wait
    // for a load that will not come.
    return true;
}

QCoro::Task<void> BareNotebookServices::init(bool fetch)
{
    Q_UNUSED(fetch);
    // Finishes without suspending, so an awaiting caller goes straight on. The bare co_return is
    // also what makes the body a coroutine that can return a Task.
    co_return;
}

QCoro::Task<NotebookModel> BareNotebookServices::add(NotebookModel notebook, WCancelTokenPtr cancelToken)
{
    Q_UNUSED(notebook);
    Q_UNUSED(cancelToken);
    throw WException(QStringLiteral("error"), QStringLiteral("Storing notebooks is not available."));
    // Not reached, yet needed: it makes this function a coroutine, so the exception is stored in
    // the task and rethrown where the caller awaits it. Without it the throw would leave the call
    // itself, before the caller had a task to await.
    co_return NotebookModel();
}

QCoro::Task<NotebookModel> BareNotebookServices::addToLocal(NotebookModel notebook)
{
    Q_UNUSED(notebook);
    throw WException(QStringLiteral("error"), QStringLiteral("Storing notebooks is not available."));
    co_return NotebookModel();
}

QCoro::Task<void> BareNotebookServices::remove(NotebookModel notebook, bool wait)
{
    Q_UNUSED(notebook);
    Q_UNUSED(wait);
    // Succeeds although add() refuses: with nothing stored, there is nothing left to remove.
    co_return;
}

QCoro::Task<NotebookModel> BareNotebookServices::partialUpdate(
    NotebookModel notebook, nlohmann::ordered_json changes, NotebookUpdateOptions options)
{
    Q_UNUSED(notebook);
    Q_UNUSED(changes);
    Q_UNUSED(options);
    throw WException(QStringLiteral("error"), QStringLiteral("Storing notebooks is not available."));
    co_return NotebookModel();
}

std::optional<NotebookModel> BareNotebookServices::getBySource(const SourceModel& source) const
{
    // Needed because two empty optionals compare equal: without this check, a source with no nid
    // would match a notebook with no id.
    if (!source.nid)
        return std::nullopt;
    for (const NotebookModel& notebook : list()) {
        if (notebook.id == source.nid)
            return notebook;
    }
    return std::nullopt;
}

QString BareNotebookServices::displayTitle(const NotebookModel& notebook) const
{
    // A title that is present but empty is returned as it is; the untitled text stands in for a
    // missing one alone.
    if (notebook.title)
        return *notebook.title;
    return wTr(Msg::commonUntitled);
}

QWidget* BareNotebookServices::buildNotebookCard(const NotebookCardParams& params, QWidget* parent)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    WTextStyle titleStyle = myTextTheme().titleLargeMedium();
    titleStyle.color = myColorTheme().text;
    // The texts are made without a parent; addWidget below reparents them to the column, which
    // owns them from then on.
    QList<QWidget*> parts { new WText(displayTitle(params.notebook),
        { .style = titleStyle, .maxLines = 2, .overflow = WTextOverflow::ellipsis }) };
    // A missing source, missing content and content of white space alone all end as an empty
    // string, and the card then shows the title by itself.
    const QString text = params.firstSource ? params.firstSource->content.value_or(QString()).trimmed() : QString();
    if (!text.isEmpty()) {
        WTextStyle bodyStyle = myTextTheme().mainbodySmall;
        bodyStyle.color = myColorTheme().neutral1.withOpacity(0.6);
        // Cuts the text before layout: at most four lines are shown, so wrapping a whole
        // transcript would be wasted work.
        parts.append(new WText(text.left(400), { .style = bodyStyle, .maxLines = 4 }));
    }
    // A plain box layout hands each text the height its wrapped lines need.
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    // Layout spacing is a whole number of pixels; rounding turns a scaled 8.6 into 9, where a
    // plain cast would give 8.
    columnLayout->setSpacing(int(std::lround(screen.h(8))));
    for (QWidget* part : parts)
        columnLayout->addWidget(part);
    auto* card = new WContainer({ .child = column,
                                    .onTap = params.onTap,
                                    .radius = screen.r(12),
                                    .color = myColorTheme().neutral9,
                                    .boxShadow = myShadow().dropShadow1,
                                    .padding = QMarginsF(screen.w(16), screen.h(16), screen.w(16), screen.h(16)),
                                    .pressedOpacity = 0.6 },
        parent);
    card->setObjectName(QStringLiteral("NotebookCard"));
    return card;
}

QWidget* BareNotebookServices::buildDetailsPage(const DetailsPageParams& params, QWidget* parent)
{
    Q_UNUSED(params);
    return buildServicePlaceholderSection(Msg::pageDetailsViewDetails, parent);
}

QWidget* BareNotebookServices::buildDpTop(const DpTopParams& params, QWidget* parent)
{
    auto* bar = new QWidget(parent);
    auto* layout = new QHBoxLayout(bar);
    // The leading widget is optional. The title's stretch of 1 gives it the width that is left,
    // and a longer title ends in an ellipsis.
    if (params.leading)
        layout->addWidget(params.leading);
    layout->addWidget(new WText(displayTitle(params.notebook), { .maxLines = 1, .overflow = WTextOverflow::ellipsis }), 1);
    return bar;
}

QWidget* BareNotebookServices::buildTimelinePage(QWidget* parent)
{
    return new ServicePlaceholderPage(Msg::pageTimelineTimeline, parent);
}

void BareNotebookServices::clearInitNoteCache()
{
}

QCoro::Task<void> BareNotebookServices::handleRename(QWidget* context, NotebookModel notebook)
{
    Q_UNUSED(context);
    Q_UNUSED(notebook);
    // No dialog opens and nothing changes; the same holds for delete, pin and move below.
    co_return;
}

QCoro::Task<void> BareNotebookServices::handleDelete(QWidget* context, NotebookModel notebook)
{
    Q_UNUSED(context);
    Q_UNUSED(notebook);
    co_return;
}

QCoro::Task<void> BareNotebookServices::handleTogglePin(QWidget* context, NotebookModel notebook)
{
    Q_UNUSED(context);
    Q_UNUSED(notebook);
    co_return;
}

QCoro::Task<void> BareNotebookServices::handleMoveToFolder(QWidget* context, NotebookModel notebook)
{
    Q_UNUSED(context);
    Q_UNUSED(notebook);
    co_return;
}

QCoro::Task<void> BareNotebookServices::handleTapNotebook(
    QWidget* context, NotebookModel notebook, bool isCreate, std::optional<NoteModel> note, bool replace)
{
    const WRoute* current = WNavigatorObserver::currentRoute();
    // A missing route and a route without a name both give an empty name, which the test below
    // treats as a page other than home. The name is a copy, so it does not depend on the route
    // staying alive.
    const QString name = current ? current->name().value_or(QString()) : QString();
    // Goes back to the first page before opening, unless already there: from a route named
    // "details" it does so, from "home" it does so with `replace` alone. Without a context nothing
    // is popped, yet the event still goes out.
    if (context && (replace || (name != QLatin1String("/") && name != QLatin1String("home"))))
        WNavigatorUtils::offUntilFirst(context);
    // Sent after the call that goes back, so the notebook is announced once the pages above the
    // first have been told to go. The models are moved, as neither is used again here.
    WEventEmitterExtension::emitOpenMacNotebook({ std::move(notebook), std::move(note), isCreate });
    co_return;
}

QCoro::Task<void> BareNotebookServices::handleMakePhoneCall(QWidget* context)
{
    Q_UNUSED(context);
    co_return;
}

QCoro::Task<void> BareNotebookServices::handleImportNotebookFromKorvaleApp(QWidget* context)
{
    Q_UNUSED(context);
    co_return;
}

QCoro::Task<void> BareNotebookServices::handleTapNotebookHashtag(QWidget* context, NotebookModel notebook, bool isAdd)
{
    Q_UNUSED(context);
    Q_UNUSED(notebook);
    Q_UNUSED(isAdd);
    co_return;
}

void BareNotebookServices::askChat(const QString& message) { Q_UNUSED(message); }

QList<SourceModel> BareSourceServices::list() const
{
    return {};
}

bool BareSourceServices::isWhole() const
{
    return true;
}

std::optional<SourceModel> BareSourceServices::selectedAudioSource() const
{
    // No selection is kept: the setter below drops its argument, so this stays empty after a call
    // to it.
    return std::nullopt;
}

void BareSourceServices::setSelectedAudioSource(std::optional<SourceModel> source)
{
    Q_UNUSED(source);
}

std::optional<NotebookModel> BareSourceServices::currentNotebook() const
{
    return std::nullopt;
}

QCoro::Task<SourceModel> BareSourceServices::updateLocal(SourceModel source)
{
    Q_UNUSED(source);
    throw WException(QStringLiteral("error"), QStringLiteral("Storing sources is not available."));
    co_return SourceModel();
}

QCoro::Task<void> BareSourceServices::initAudioDir()
{
    co_return;
}

QCoro::Task<void> BareSourceServices::init(bool fetch)
{
    Q_UNUSED(fetch);
    co_return;
}

QCoro::Task<void> BareSourceServices::start(NotebookModel notebook, bool fetch)
{
    Q_UNUSED(notebook);
    Q_UNUSED(fetch);
    co_return;
}

QCoro::Task<SourceModel> BareSourceServices::add(SourceModel source)
{
    Q_UNUSED(source);
    throw WException(QStringLiteral("error"), QStringLiteral("Storing sources is not available."));
    co_return SourceModel();
}

QCoro::Task<SourceModel> BareSourceServices::addToLocal(SourceModel source)
{
    Q_UNUSED(source);
    throw WException(QStringLiteral("error"), QStringLiteral("Storing sources is not available."));
    co_return SourceModel();
}

QList<SourceModel> BareSourceServices::getSourcesByNotebook(const NotebookModel& notebook) const
{
    Q_UNUSED(notebook);
    return {};
}

std::optional<SourceModel> BareSourceServices::getSourceByNotebook(const NotebookModel& notebook) const
{
    Q_UNUSED(notebook);
    return std::nullopt;
}

QCoro::Task<std::optional<SourceModel>> BareSourceServices::beforeCreateSource(
    QWidget* context, CreateSourceRequest request)
{
    Q_UNUSED(context);
    Q_UNUSED(request);
    co_return std::nullopt;
}

QCoro::Task<std::optional<SourceModel>> BareSourceServices::handleCreateSource(
    NotebookModel notebook, SourceModel source, bool onDevice, WCancelTokenPtr cancelToken)
{
    Q_UNUSED(notebook);
    Q_UNUSED(onDevice);
    Q_UNUSED(cancelToken);
    Q_UNUSED(source);
    throw WException(QStringLiteral("error"), wTr(Msg::handlersNoteSourceFailedToCreateSourceUnknownType));
}

QString BareSourceServices::cacheKey(const SourceModel& source) const
{
    // Built from type and nid, not from the source's own id: type "audio" and nid 5 give
    // "source_audio_5", both missing give "source_null_null". Two sources of one type in one
    // notebook therefore share a key.
    return QStringLiteral("source_") + source.type.value_or(QStringLiteral("null")) + QLatin1Char('_')
        + (source.nid ? QString::number(*source.nid) : QStringLiteral("null"));
}

QCoro::Task<void> BareSourceServices::deleteLocalFile(SourceModel source)
{
    Q_UNUSED(source);
    co_return;
}

QCoro::Task<std::optional<QString>> BareSourceServices::showTextSheet(
    QWidget* context, QString title, QString text, int maxLength)
{
    Q_UNUSED(context);
    Q_UNUSED(title);
    Q_UNUSED(text);
    Q_UNUSED(maxLength);
    // Throws instead of returning an empty optional, so a test that reaches the editor fails
    // loudly rather than seeing what could pass for a cancelled sheet.
    throw WException(QStringLiteral("error"), QStringLiteral("The text editor is not available."));
    co_return std::nullopt;
}

QCoro::Task<void> BareSourceServices::fetchAudioTranscript(SourceModel source)
{
    Q_UNUSED(source);
    co_return;
}

QCoro::Task<void> BareSourceServices::fetchTextContent(SourceModel source)
{
    Q_UNUSED(source);
    co_return;
}

bool BareSourceServices::isSync(const SourceModel& source) const
{
    Q_UNUSED(source);
    // Together with hasJobItem() and isTranscribing() this reports a source with no work under
    // way, which matches processJob() doing nothing.
    return false;
}

bool BareSourceServices::hasJobItem(const SourceModel& source) const
{
    Q_UNUSED(source);
    return false;
}

QCoro::Task<void> BareSourceServices::processJob(SourceModel source)
{
    Q_UNUSED(source);
    co_return;
}

bool BareSourceServices::isTranscribing(const SourceModel& source) const
{
    Q_UNUSED(source);
    return false;
}

bool BareSourceServices::isAudioFile(const QString& path) const
{
    Q_UNUSED(path);
    // The path is not looked at, so even a name ending in .mp3 gives false; isPdfFile() treats
    // .pdf the same way.
    return false;
}

bool BareSourceServices::isPdfFile(const QString& path) const
{
    Q_UNUSED(path);
    return false;
}

QString BareSourceServices::imageDisplayPath(const SourceImage& image) const
{
    // A local path wins when it is present and not empty; otherwise the url is used, and with
    // neither the result is an empty string. Whether the local file exists is not checked.
    return image.local && !image.local->isEmpty() ? *image.local : image.url.value_or(QString());
}

QString BareSourceServices::realtimeTranscriptShareId(const SourceModel& source) const
{
    // The source's own id comes first, then its nid, then 0: no id and nid 5 give "5".
    return QString::number(source.id.value_or(source.nid.value_or(0)));
}

void BareSourceServices::handleUpdateLiveTranscript(
    const SourceModel& source, const std::optional<QList<AudioTranscript>>& segments, bool isFinal)
{
    Q_UNUSED(source);
    Q_UNUSED(segments);
    Q_UNUSED(isFinal);
}

QList<FolderModel> BareFolderServices::list() const
{
    return {};
}

QCoro::Task<void> BareFolderServices::init()
{
    co_return;
}

QCoro::Task<void> BareFolderServices::syncFolderWithRemote()
{
    co_return;
}

QCoro::Task<void> BareFolderServices::add(QWidget* context)
{
    Q_UNUSED(context);
    co_return;
}

QCoro::Task<void> BareFolderServices::rename(QWidget* context, FolderModel folder)
{
    Q_UNUSED(context);
    Q_UNUSED(folder);
    co_return;
}

QCoro::Task<void> BareFolderServices::remove(QWidget* context, FolderModel folder)
{
    Q_UNUSED(context);
    Q_UNUSED(folder);
    co_return;
}

QCoro::Task<std::optional<FolderChoice>> BareFolderServices::pickFolder(QWidget* context, std::optional<qint64> current)
{
    Q_UNUSED(context);
    Q_UNUSED(current);
    // The current folder is not echoed back: an empty optional means that no choice was made at
    // all.
    co_return std::nullopt;
}

QCoro::Task<QString> BareExportServices::markdownToHtmlString(QString markdown, bool inlineStyles)
{
    Q_UNUSED(markdown);
    Q_UNUSED(inlineStyles);
    // The code is "notFound" where the other refusals here use "error", so a caller can tell a
    // missing converter from a failed conversion.
    throw WException(QStringLiteral("notFound"), QStringLiteral("no Markdown converter installed"));
    co_return QString();
}

QCoro::Task<QByteArray> BareExportServices::addWatermark(QByteArray image)
{
    Q_UNUSED(image);
    throw WException(QStringLiteral("error"), QStringLiteral("No watermark stamp is installed."));
    co_return QByteArray();
}

QCoro::Task<void> BareExportServices::editMarkdown(QWidget* context, QString title, QString text, MarkdownEditorSave onSave)
{
    Q_UNUSED(context);
    Q_UNUSED(title);
    Q_UNUSED(text);
    Q_UNUSED(onSave);
    // Thrown before any editor opens, so onSave is never called.
    throw WException(QStringLiteral("error"), QStringLiteral("The Markdown editor is not available."));
    co_return;
}

QCoro::Task<void> BareExportServices::convertAndShare(
    QString markdown, std::optional<QString> date, std::optional<QString> title, QString fileName, bool withWatermark)
{
    Q_UNUSED(markdown);
    Q_UNUSED(date);
    Q_UNUSED(title);
    Q_UNUSED(fileName);
    Q_UNUSED(withWatermark);
    // Tells the user with a toast and then completes normally, so the caller cannot see from the
    // task that nothing was shared. convert() below throws instead, as it owes its caller bytes.
    WLoadingUtils::showToast(QStringLiteral("PDF export is not available."));
    co_return;
}

QCoro::Task<void> BareExportServices::convertPlainTextAndShare(QList<QStringList> blocks, std::optional<QString> date,
    std::optional<QString> title, QString fileName, bool withWatermark)
{
    Q_UNUSED(blocks);
    // The blocks are dropped and an empty Markdown text is passed on, which makes no difference as
    // convertAndShare() ignores its text. The co_await makes this a coroutine, so no co_return is
    // needed.
    co_await convertAndShare(QString(), std::move(date), std::move(title), std::move(fileName), withWatermark);
}

QCoro::Task<QByteArray> BareExportServices::convert(
    QString markdown, std::optional<QString> date, std::optional<QString> title, bool withWatermark, bool printLayout)
{
    Q_UNUSED(markdown);
    Q_UNUSED(date);
    Q_UNUSED(title);
    Q_UNUSED(withWatermark);
    Q_UNUSED(printLayout);
    throw WException(QStringLiteral("error"), QStringLiteral("PDF export is not available."));
    co_return QByteArray();
}

QCoro::Task<std::optional<PublishProfileModel>> BareExportServices::initPublishProfile()
{
    // The three profile methods agree that there is no profile; a test double that supplies one
    // should keep them in step.
    co_return std::nullopt;
}

QCoro::Task<std::optional<PublishProfileModel>> BareExportServices::getPublishProfile()
{
    co_return std::nullopt;
}

std::optional<PublishProfileModel> BareExportServices::currentPublishProfile() const
{
    return std::nullopt;
}

QWidget* BareExportServices::buildMarkdownView(const MarkdownViewParams& params, QWidget* parent)
{
    auto* label = new QLabel(params.text, parent);
    // QLabel's default AutoText would render text that looks like HTML; as plain text, the
    // Markdown source shows character for character.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    const WTextStyle style = params.style.value_or(myTextTheme().mainbodyMedium);
    label->setFont(style.toFont());
    QPalette palette = label->palette();
    // The colour goes through the palette, since a QFont carries none. A style without a colour
    // falls back to the theme's text colour.
    palette.setColor(QPalette::WindowText, style.color.value_or(myColorTheme().text).toQColor());
    label->setPalette(palette);
    if (params.selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void BareExportServices::setMarkdownText(QWidget* view, const QString& text)
{
    // Works on what buildMarkdownView() returned; a widget that is not a QLabel, or null, is left
    // alone. The label keeps its plain-text format, so new text shows raw as well.
    if (auto* plain = qobject_cast<QLabel*>(view))
        plain->setText(text);
}

void BareExportServices::showNotebookShareSheet(
    QWidget* context, const NotebookModel& notebook, const std::optional<SourceModel>& source)
{
    Q_UNUSED(context);
    Q_UNUSED(notebook);
    Q_UNUSED(source);
}

QWidget* BareExportServices::buildLiveTranscriptShareSheet(const SourceModel& source, QWidget* parent)
{
    Q_UNUSED(source);
    return new ServicePlaceholderPage(Msg::sheetLiveTranscriptShareTitle, parent);
}

QCoro::Task<void> BareExportServices::showTranscriptShareSheet(QWidget*, NotebookModel, SourceModel)
{
    co_return;
}

QCoro::Task<void> BareExportServices::showFullNotebookShareSheet(QWidget*, NotebookModel, SourceModel)
{
    co_return;
}

QCoro::Task<bool> BareExportServices::showPublishNamespacePage(QWidget*)
{
    co_return false;
}

QCoro::Task<std::optional<QString>> BareExportServices::showPublishOptionsSheet(QWidget*)
{
    co_return std::nullopt;
}

QCoro::Task<void> BareExportServices::showPublishDetailsPage(QWidget*, std::optional<PostModel>)
{
    co_return;
}

QWidget* BareChatServices::buildRagPage(const RagPageParams& params, QWidget* parent)
{
    Q_UNUSED(params);
    return buildServicePlaceholderSection(Msg::homeChatWithAllNotes, parent);
}

QCoro::Task<void> BareChatServices::showCitationDialog(QWidget* context, QList<Citation> citations, int index)
{
    Q_UNUSED(context);
    Q_UNUSED(citations);
    Q_UNUSED(index);
    co_return;
}

QCoro::Task<void> BareChatServices::showChatSheet(QWidget* context, NotebookModel notebook, ChatSheetParams params)
{
    Q_UNUSED(context);
    Q_UNUSED(notebook);
    Q_UNUSED(params);
    co_return;
}

QCoro::Task<QString> BareChatServices::addReminders(QString /*exportKey*/, QList<TodoModel> /*items*/)
{
    throw WException(QStringLiteral("error"), QStringLiteral("Reminders are not available."));
    co_return {};
}

void BareChatServices::stopChatStore()
{
}

QCoro::Task<void> BareChatServices::startChat(NotebookModel /*notebook*/)
{
    co_return;
}

QCoro::Task<ChatRecordModel> BareChatServices::addChatRecord(ChatRecordModel record, NotebookModel notebook)
{
    Q_UNUSED(record);
    Q_UNUSED(notebook);
    // startChat() succeeds but adding a record does not: a made-up record would look stored to the
    // caller.
    throw WException(QStringLiteral("error"), QStringLiteral("chat is not available"));
    co_return {};
}

QCoro::Task<void> BareChatServices::stopChat()
{
    co_return;
}

QCoro::Task<void> BareChatServices::deleteByNotebook(NotebookModel /*notebook*/)
{
    co_return;
}

QCoro::Task<void> BareChatServices::deleteByNotebooks(QList<NotebookModel> /*notebooks*/)
{
    co_return;
}

QString BareRecordingServices::state() const
{
    // Goes with the missing id, zero duration and absent session below: together they describe a
    // recorder at rest, so change them as a set.
    return QStringLiteral("stop");
}

std::optional<QString> BareRecordingServices::recordingId() const
{
    return std::nullopt;
}

double BareRecordingServices::duration() const
{
    return 0;
}

bool BareRecordingServices::hasSession() const
{
    return false;
}

QCoro::Task<bool> BareRecordingServices::pause()
{
    // True although no recording runs, and resume() and stop() do likewise; callers take their
    // success path while state() goes on saying "stop".
    co_return true;
}

QCoro::Task<bool> BareRecordingServices::resume(bool isInterrupted)
{
    Q_UNUSED(isInterrupted);
    co_return true;
}

QCoro::Task<bool> BareRecordingServices::stop()
{
    co_return true;
}

QCoro::Task<double> BareRecordingServices::getDurationInSecond()
{
    co_return 0.0;
}

QCoro::Task<bool> BareRecordingServices::checkPermissionAndPromoteSettingIfNeed()
{
    // Refused without a prompt, so a caller that checks first does not go on to record.
    co_return false;
}

QWidget* BareRecordingServices::buildRecordPage(const RecordPageParams& params, QWidget* parent)
{
    Q_UNUSED(params);
    return new ServicePlaceholderPage(Msg::sheetFeatureRecordAudio, parent);
}

QWidget* BareRecordingServices::buildRecordSheetBottom(const RecordSheetBottomParams& params, QWidget* parent)
{
    Q_UNUSED(params);
    Q_UNUSED(parent);
    // Null, not a placeholder: the caller gets no widget to place and has to cope with that. The
    // parent is left untouched.
    return nullptr;
}

void BareRecordingServices::showPhoneCallPage(QWidget* context)
{
    Q_UNUSED(context);
}

QList<CallModel> BareRecordingServices::phoneCalls() const
{
    return {};
}

std::optional<CallModel> BareRecordingServices::currentPhoneCall() const
{
    return std::nullopt;
}

QCoro::Task<void> BareRecordingServices::initPhoneCall()
{
    co_return;
}

QCoro::Task<std::optional<CallModel>> BareRecordingServices::refreshCall(CallModel call)
{
    Q_UNUSED(call);
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::pair<CallModel, NotebookModel>>> BareRecordingServices::fetchNotebook(CallModel call)
{
    Q_UNUSED(call);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QVariant>> BareRecordingServices::showRecordFilePage(QWidget*)
{
    co_return std::nullopt;
}

QCoro::Task<void> BareAccountServices::showMacSettingsDialog(QWidget* context)
{
    // Goes through the real sub-page call with a placeholder as the content, so the way into the
    // settings can be exercised. The page is made without a parent and handed over.
    co_await showMacDesktopSubPage(
        context, new ServicePlaceholderPage(Msg::settingsSettings), QStringLiteral("settings"));
}

QCoro::Task<void> BareAccountServices::showAppPreferencePage(QWidget* context)
{
    Q_UNUSED(context);
    co_return;
}

QCoro::Task<void> BareAccountServices::showOptionsPage(QWidget* context, QList<WOptionItem> options,
        std::function<void(const QString&)> onChanged, QString selectedId, QString title, bool safeArea)
{
    Q_UNUSED(context);
    Q_UNUSED(options);
    Q_UNUSED(onChanged);
    Q_UNUSED(selectedId);
    Q_UNUSED(title);
    Q_UNUSED(safeArea);
    // No page opens and onChanged is never called, so the selected option stays as the caller had
    // it.
    co_return;
}

QCoro::Task<bool> BareAccountServices::showDataSafetyDialog(QWidget* context)
{
    Q_UNUSED(context);
    // Answers as if the user had agreed, so flows behind the dialog go on; nothing is shown.
    co_return true;
}

std::shared_ptr<ITracker> BareAccountServices::firebaseTracker()
{
    return nullptr;
}

bool BareAccountServices::hasBindAccountPage() const
{
    // Has to agree with buildBindAccountPage(), which returns null: a true here would send callers
    // to a page that does not exist.
    return false;
}

QWidget* BareAccountServices::buildBindAccountPage(std::function<void()> onBound, QWidget* parent)
{
    Q_UNUSED(onBound);
    Q_UNUSED(parent);
    return nullptr;
}

QList<WOptionItem> BareOutputServices::brainrotOptions() const
{
    return {};
}

QString BareOutputServices::speakerDisplayName(const PodcastItem& item) const
{
    // There is no table of voices here, so the raw voice id serves as the name.
    return item.voiceId();
}

QCoro::Task<void> BareOutputServices::create(QWidget*, OutputKind, std::optional<NoteModel>, NotebookModel, OutputRequest)
{
    co_return;
}

QCoro::Task<void> BareOutputServices::refresh(QWidget*, NoteModel, bool)
{
    co_return;
}

QCoro::Task<void> BareOutputServices::checkLoading(QWidget*, QList<NoteModel>)
{
    co_return;
}

QCoro::Task<void> BareOutputServices::publish(QWidget*, NotebookModel, std::optional<OutputKind>)
{
    co_return;
}

QWidget* BareOutputServices::buildNotePage(OutputKind kind, const NoteModel& note)
{
    Q_UNUSED(kind);
    // The title is the one part of the note used, and a missing one becomes an empty string; the
    // kind makes no difference. The page is made without a parent, so the caller has to take it
    // over.
    return new ServicePlaceholderPage(note.title.value_or(QString()));
}

QCoro::Task<bool> BareOutputServices::exportNote(QWidget*, OutputKind, NoteModel, QList<WOptionItem>, ExportChoice)
{
    co_return false;
}

QWidget* BareOutputServices::buildBrainrotPreviewDialog(const BrainrotModel& brainrot, const NoteModel& note)
{
    Q_UNUSED(brainrot);
    return new ServicePlaceholderPage(note.title.value_or(QString()));
}

QCoro::Task<void> BareNoteServices::deleteByNotebook(NotebookModel)
{
    // Completing normally here and in the four clean-up methods below lets a notebook's deletion
    // run to its end.
    co_return;
}

QCoro::Task<void> BareNoteServices::deleteByNotebooks(QList<NotebookModel>)
{
    co_return;
}

QCoro::Task<void> BareNoteServices::removeLocalAndCleanByNotebook(NotebookModel)
{
    co_return;
}

QCoro::Task<void> BareNoteServices::deleteLatestByNotebook(NotebookModel)
{
    co_return;
}

QCoro::Task<void> BareNoteServices::deleteLatestByNotebooks(QList<NotebookModel>)
{
    co_return;
}

QCoro::Task<void> BareNoteServices::start(NotebookModel /*notebook*/, bool /*fetch*/, bool /*reset*/)
{
    co_return;
}

QCoro::Task<void> BareNoteServices::stop()
{
    co_return;
}

QCoro::Task<NoteModel> BareNoteServices::add(NoteModel note)
{
    Q_UNUSED(note);
    // The caller needs a stored note back, so this throws where the handlers below return quietly.
    throw WException(QStringLiteral("error"), QStringLiteral("notes are not available"));
    co_return {};
}

QCoro::Task<void> BareNoteServices::handleCreateNote(QWidget* /*context*/, QString /*actionId*/, bool /*isCustomized*/,
        NotebookModel /*notebook*/, LinkHandler /*contentLinkHandler*/, bool /*isAction*/)
{
    co_return;
}

QCoro::Task<void> BareNoteServices::handleTapNoteCard(
        QWidget* /*context*/, NoteModel /*note*/, bool /*asSubPage*/, LinkHandler /*linkHandler*/)
{
    co_return;
}

QCoro::Task<void> BareNoteServices::showTemplateSheet(QWidget* /*context*/, TemplateResultHandler /*onResult*/)
{
    // onResult is never called, so a caller must not wait for it to learn that the sheet is gone.
    co_return;
}

} // namespace testsupport
