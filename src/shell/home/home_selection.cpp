/*
 * Keeps the set of ticked notebook ids and the selection mode's animation, and runs the bulk
 * actions on the ticked notebooks. The page redraws on `changed` and reads the look from the mode
 * flag and the animation's value together. Moving and deleting copy the selection, leave the mode
 * and then ask the user, while merging leaves the mode at its end. A merge builds copies of the
 * sources, sends them in one request, then stores the answer piece by piece, and takes the new
 * notebook back if a step after the answer fails or is cancelled.
 */
#include "shell/home/home_selection.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/notebook_model_extension.h"
#include "data/extensions/source_model_extension.h"
#include "data/net/rest/notebook_apis.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_ui_animation.h"
#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"
#include "kit/w_string_utils.h"
#include "shell/home/home_recording_guard.h"
#include "shell/services/folder_services.h"
#include "shell/services/notebook_services.h"
#include "shell/services/recording_services.h"
#include "shell/services/source_services.h"

#include <QDir>
#include <QEasingCurve>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

namespace {

using Json = nlohmann::ordered_json;

const WLogger& selectionLogger()
{
    static const WLogger logger(QStringLiteral("HomePage"));
    return logger;
}

// A source without a type counts as text, which gives its merged copy the notebook's display
// title.
bool selectionIsText(const SourceModel& source)
{
    const QString type = source.type.value_or(QString());
    return type.isEmpty() || type == QLatin1String(SourceTypes::text) || type == QLatin1String(SourceTypes::pdf)
        || type == QLatin1String(SourceTypes::text2) || type == QLatin1String(SourceTypes::pdf2);
}

// A copy and the source it was made from.
struct MergePair {
    SourceModel copy;
    SourceModel original;
};

// What a running merge has stored so far, for the clean-up after a failure or a cancel.
struct MergeRun {
    // Empty until the local add has finished; the clean-up reads it to choose between removing
    // through the service and asking the server directly.
    std::optional<NotebookModel> stored;
};

// Drops nulls at the top level only: {"title": "A", "fid": null} becomes {"title": "A"}, while a
// null inside a nested value stays.
Json selectionWithoutNulls(const Json& map)
{
    Json out = Json::object();
    for (const auto& [key, value] : map.items())
        if (!value.is_null())
            out[key] = value;
    return out;
}

// The merge under the overlay. A cancel fails the overlay at once while this runs on: what the
// server made afterwards is taken back, never stored.
QCoro::Task<NotebookModel> selectionMergeTask(
    QList<NotebookModel> notebooks, std::shared_ptr<MergeRun> run, WAsyncLoadingContextPtr context)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(WDayUtils::now());
    const Json notebookRequest = HomeSelection::mergeNotebookRequest(notebooks.first(), time);
    SourceServices& sourceServices = Services::get<SourceServices>();
    QList<MergePair> pairs;
    // The order here is the order sent, and the loop over the answer relies on it to find the
    // original at the same index.
    for (const NotebookModel& notebook : notebooks)
        for (const SourceModel& source : sourceServices.getSourcesByNotebook(notebook))
            pairs.append({ HomeSelection::mergeSourceCopy(source, notebook, time), source });
    Json sources = Json::array();
    for (const MergePair& pair : pairs)
        sources.push_back(NoteSourceModelExtension::toRequest(pair.copy));
    Json body = Json::object();
    body["notebook"] = selectionWithoutNulls(notebookRequest);
    body["sources"] = std::move(sources);
    QCoro::Task<NotebookApis::Merged> merging = NotebookApis::mergeNotebook(std::move(body));
    const NotebookApis::Merged merged = co_await merging;
    // From here on every way out but success takes back what the server made.
    std::exception_ptr failure;
    try {
        // A cancel is noticed only at these checks, between the awaited steps; a step already
        // running finishes first.
        if (context->cancelled)
            throw WException::createCancelException();
        QCoro::Task<NotebookModel> adding = Services::get<NotebookServices>().add(merged.first);
        run->stored = co_await adding;
        // With three pairs and four sources in the answer, the last, at index 3, is stored as the
        // server gave it.
        for (qsizetype i = 0; i < merged.second.size(); ++i) {
            if (context->cancelled)
                throw WException::createCancelException();
            SourceModel source = merged.second.at(i);
            // The answer may hold fewer or more sources than were sent: content is copied only
            // where a pair exists.
            if (i < pairs.size() && !source.content)
                source.content = pairs.at(i).original.content;
            QCoro::Task<SourceModel> storing = Services::get<SourceServices>().add(std::move(source));
            co_await storing;
        }
        if (context->cancelled)
            throw WException::createCancelException();
    } catch (...) {
        // C++ does not allow co_await in a handler, so the error is kept and the clean-up runs
        // after the block.
        failure = std::current_exception();
    }
    if (!failure)
        co_return *run->stored;
    if (run->stored) {
        QCoro::Task<void> removing = Services::get<NotebookServices>().remove(*run->stored);
        co_await removing;
    } else if (merged.first.id && *merged.first.id > 0) {
        QCoro::Task<void> removing = NotebookApis::remove(merged.first.toJson());
        co_await removing;
    }
    std::rethrow_exception(failure);
}

} // namespace

HomeSelection::HomeSelection(QWidget* page)
    : QObject(page)
    , m_page(page)
    , m_editModeController(new WUiAnimation(kEditModeMs, this))
{
    // The cards keep their check boxes while these slide out; once out, the cards lose them.
    connect(m_editModeController, &WUiAnimation::completed, this, [this](bool forward) {
        // The mode may have been entered again while the boxes were sliding out; then the cards
        // must keep them.
        if (!forward && !m_isEditMode)
            emit changed();
    });
}

bool HomeSelection::cardsInSelectionLook() const
{
    return m_isEditMode || m_editModeController->value() > 0;
}

double HomeSelection::editModeValue() const
{
    return QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(m_editModeController->value());
}

double HomeSelection::checkboxSlide() const
{
    // Runs from -1 (out) to 0 (in place): at progress 0.5 the curve gives 0.875, so the result is
    // -0.125.
    return -1.0 + QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_editModeController->value());
}

QList<NotebookModel> HomeSelection::selectedNotebooks() const
{
    // The result follows the service's list, not the order of ticking, and an id whose notebook is
    // no longer listed is dropped. The merge takes the first entry as the model for the new
    // notebook.
    QList<NotebookModel> selected;
    for (const NotebookModel& notebook : Services::get<NotebookServices>().list())
        if (m_selectedNotebookIds.contains(notebook.id.value_or(-1)))
            selected.append(notebook);
    return selected;
}

void HomeSelection::setMode(bool on)
{
    // The flag turns at once while the animation follows; callers emit `changed` themselves after
    // this. The ticked ids stay, since the next entry into the mode resets them.
    m_isEditMode = on;
    if (on)
        m_editModeController->forward();
    else
        m_editModeController->reverse();
}

void HomeSelection::handleEnterSelectedMode(const NotebookModel& notebook)
{
    // A further entry adds to the ticks; the first one replaces what an earlier selection left
    // behind.
    if (m_isEditMode) {
        m_selectedNotebookIds.insert(notebook.id.value_or(-1));
    } else {
        m_selectedNotebookIds = { notebook.id.value_or(-1) };
        setMode(true);
        emit embeddedDropRequested();
    }
    emit changed();
}

void HomeSelection::handleMacEnterSelectMode()
{
    m_selectedNotebookIds.clear();
    setMode(true);
    emit embeddedDropRequested();
    emit changed();
}

void HomeSelection::handleTapNotebook(const NotebookModel& notebook)
{
    const qint64 id = notebook.id.value_or(-1);
    // remove() tells whether the id was there: a ticked notebook loses its tick, another gains
    // one.
    if (!m_selectedNotebookIds.remove(id))
        m_selectedNotebookIds.insert(id);
    emit changed();
}

void HomeSelection::handleCancelSelected(const NotebookModel& notebook)
{
    m_selectedNotebookIds.remove(notebook.id.value_or(-1));
    emit changed();
}

void HomeSelection::leave()
{
    if (!m_isEditMode)
        return;
    setMode(false);
    emit changed();
}

// `id` is taken by value because the coroutine can outlive the caller's string. An unknown id does
// nothing.
QCoro::Task<void> HomeSelection::handleTapFloatingActionBtn(QString id)
{
    if (id == QLatin1String("close"))
        leave();
    else if (id == QLatin1String("folder"))
        co_await moveToFolder();
    else if (id == QLatin1String("delete"))
        co_await deleteSelected();
    else if (id == QLatin1String("merge"))
        co_await merge();
}

QCoro::Task<void> HomeSelection::moveToFolder()
{
    const QList<NotebookModel> selected = selectedNotebooks();
    if (selected.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::homeNoNotebookSelected));
        co_return;
    }
    // The selection is already copied, so leaving the mode here does not change what is moved.
    leave();
    // With one notebook in folder 7, a picker that returns no choice leaves fid at 7 and the loop
    // below skips the notebook; with several, fid starts empty and the method returns.
    std::optional<qint64> fid = selected.size() == 1 ? selected.first().fid : std::nullopt;
    QPointer<QWidget> page = m_page;
    std::shared_ptr<FolderServices> folders = Services::shared<FolderServices>();
    QCoro::Task<std::optional<FolderChoice>> picking = folders->pickFolder(page.data(), fid);
    const std::optional<FolderChoice> choice = co_await picking;
    if (choice)
        fid = choice->fid;
    // The all-notebooks row leaves the notebooks where they are.
    if (!fid)
        co_return;
    std::shared_ptr<NotebookServices> notebooks = Services::shared<NotebookServices>();
    for (const NotebookModel& notebook : selected) {
        if (notebook.fid == fid)
            continue;
        Json changes = Json::object();
        changes["fid"] = *fid;
        NotebookUpdateOptions options;
        options.updateUpdatedTime = false;
        QCoro::Task<NotebookModel> updating = notebooks->partialUpdate(notebook, std::move(changes), std::move(options));
        co_await updating;
    }
}

QCoro::Task<void> HomeSelection::deleteSelected()
{
    const QList<NotebookModel> selected = selectedNotebooks();
    if (selected.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::homeNoNotebookSelected));
        co_return;
    }
    leave();
    WConfirmDialogOptions options;
    options.title = wTrCount(Msg::homeAreYouSureToDeleteXNotebook, selected.size());
    options.description = wTr(Msg::commonActionCannotBeUndone);
    QCoro::Task<bool> asking = WPageUtils::showCenterConfirmDialog(m_page.data(), std::move(options));
    if (!co_await asking)
        co_return;
    std::shared_ptr<NotebookServices> notebooks = Services::shared<NotebookServices>();
    for (const NotebookModel& notebook : selected) {
        // The notebook being recorded stays: deleting it would pull the recording's files away.
        const std::optional<SourceModel> recorded = Services::get<SourceServices>().selectedAudioSource();
        // Tested for each notebook, because a recording may start while an earlier removal is
        // awaited. The separate test of nid matters: two empty ids would compare equal.
        if (!Services::get<RecordingServices>().isStop() && recorded && recorded->nid && recorded->nid == notebook.id) {
            WLoadingUtils::showToast(wTr(Msg::detailsStopRecordingFirst));
            continue;
        }
        QCoro::Task<void> removing = notebooks->remove(notebook);
        co_await removing;
    }
}

QCoro::Task<void> HomeSelection::merge()
{
    if (!guardAgainstCreateNotebookWhileRecording())
        co_return;
    const QList<NotebookModel> selected = selectedNotebooks();
    SourceServices& sourceServices = Services::get<SourceServices>();
    QList<SourceModel> collected;
    for (const NotebookModel& notebook : selected)
        collected += sourceServices.getSourcesByNotebook(notebook);
    if (selected.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::homeNoNotebookSelected));
        co_return;
    }
    if (selected.size() == 1) {
        leave();
        co_return;
    }
    // This check and the limit below keep the selection mode on, so the user can change the ticks
    // and try again.
    for (const SourceModel& source : collected) {
        if (sourceServices.isTranscribing(source)) {
            WLoadingUtils::showToast(wTr(Msg::pageDetailsTranscribingHint));
            co_return;
        }
    }
    // Sources are counted across all chosen notebooks; a total equal to the limit still passes.
    if (collected.size() > kMergeSourceLimit) {
        WLoadingUtils::showToast(wTr(Msg::homeNotebookMergeReachLimit));
        co_return;
    }
    QPointer<HomeSelection> self(this);
    auto run = std::make_shared<MergeRun>();
    try {
        // The lambda holds its own copy of the list and a share of the run, since the task may go
        // on after a cancel has ended the overlay.
        QCoro::Task<NotebookModel> merging = WLoadingUtils::showAsyncLoading(
            [selected, run](WAsyncLoadingContextPtr context) { return selectionMergeTask(selected, run, context); },
            wTr(Msg::widgetsTNotebookCardGeneratingNotebookDots), wTr(Msg::commonItMayTakeAFewMinutesToGenerateHint));
        co_await merging;
    } catch (...) {
        // The task has taken back whatever it stored.
        selectionLogger().warning(QStringLiteral("failed to merge notebook: ") + describeError(std::current_exception()));
    }
    // Success, failure and cancel all end the mode, if this object is still there after the wait.
    if (self)
        self->leave();
}

Json HomeSelection::mergeNotebookRequest(const NotebookModel& first, const QDateTime& time)
{
    Json request = NotebookModelExtension::toRequest(first);
    // The new notebook must not carry the first one's id or its derived texts; erasing a key that
    // is absent does nothing.
    for (const char* key : { "id", "snippet", "suggestion", "suggestion_list" })
        request.erase(key);
    request["title"] = (WDayUtils::HmyMd(time) + QStringLiteral(", Merged")).toStdString();
    return request;
}

std::optional<QString> HomeSelection::copyBeside(const QString& file)
{
    const QFileInfo info(file);
    const QString suffix = info.suffix();
    // Named by the millisecond plus a random part: copies made in the same millisecond differ.
    const QString name = QString::number(WDayUtils::now()) + QLatin1Char('_') + WStringUtils::randomString(6)
        + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    // QFile::copy does not overwrite, so a name already in use gives an empty result, as does any
    // other failed copy.
    if (!QFile::copy(file, info.dir().filePath(name)))
        return std::nullopt;
    return name;
}

SourceModel HomeSelection::mergeSourceCopy(const SourceModel& source, const NotebookModel& notebook, const QDateTime& time)
{
    // The trip through the request form makes a copy holding just what that form carries; the ids
    // are then cleared so that it does not stand for the original or its notebook.
    SourceModel copy = NoteSourceModelExtension::fromRequest(NoteSourceModelExtension::toRequest(source));
    copy.id.reset();
    copy.nid.reset();
    const bool isImage = NoteSourceModelExtension::isImage(source);
    if (NoteSourceModelExtension::isAudio(source) || selectionIsText(source))
        copy.title = Services::get<NotebookServices>().displayTitle(notebook);
    else
        copy.title = notebook.title;
    if (!isImage)
        return copy;
    copy.title = QStringLiteral("Album - ") + WDayUtils::yMd(time);
    QList<SourceImage> images = NoteSourceModelExtension::lazySourceImages(copy);
    const SourceServices& sources = Services::get<SourceServices>();
    for (SourceImage& image : images) {
        const QString path = sources.imageDisplayPath(image);
        // Images without a file on this device are skipped and keep the local name they came with,
        // as does one whose copy fails.
        if (path.isEmpty() || path.startsWith(QLatin1String("http")) || !QFileInfo(path).isFile())
            continue;
        // Only the bare name is kept, and the copy lies in the same folder as the file it was made
        // from.
        if (const std::optional<QString> name = copyBeside(path))
            image.local = *name;
    }
    copy.source_images = images;
    return copy;
}
