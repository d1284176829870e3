/*
 * Runs the making of a study deck as one coroutine: gather options, add PDF text when it
 * qualifies, request the cards, store the note, then push its page. The steps run in sequence, so
 * an exception from any of them skips the rest and ends in the error toast. The request body is
 * built up as JSON along the way, while the note collects the type, the cards and finally the
 * title before it is stored.
 */
#include "outputs/study/study_road.h"

#include "data/config/config_provider_extension.h"
#include "data/extensions/note_model_extension.h"
#include "data/net/rest/generation_apis.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_exception.h"
#include "notes/create/note_create_utils.h"
#include "notes/generation/review_utils_extension.h"
#include "outputs/study/flash_page.h"
#include "outputs/study/quiz_custom_sheet.h"
#include "outputs/study/quiz_page.h"
#include "shell/services/source_services.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"

#include <nlohmann/json.hpp>

#include <QPointer>

namespace NME = NoteModelExtension;

namespace {

using Json = nlohmann::ordered_json;

constexpr int kStudyErrorToastMs = 5000;
constexpr qint64 kStudyReviewDelayMs = 2000;
constexpr qint64 kStudyPendingReviewDelayMs = 500;

// toStdString() yields UTF-8, the encoding nlohmann::json expects of its strings.
std::string studyStd(const QString& text)
{
    return text.toStdString();
}

// A long PDF's text goes with the request.
QCoro::Task<std::optional<QString>> studyPdfContent()
{
    const SourceServices& sources = Services::get<SourceServices>();
    const std::optional<NotebookModel> notebook = sources.currentNotebook();
    if (!notebook)
        co_return std::nullopt;
    std::optional<SourceModel> first = sources.getSourceByNotebook(*notebook);
    if (!first || !SourceTraits::isPdfFile(*first))
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> reading = SourceTraits::getPdfFileContent(*first);
    std::optional<QString> text = co_await reading;
    if (!text || text->isEmpty())
        co_return std::nullopt;
    const ConfigProviderExtension config = ConfigProviderExtension::inForce();
    // The length test below looks at the text after this cut, so the maximum has to lie above the
    // minimum for anything to be attached.
    const QString cut = text->left(qsizetype(config.maxPdfContentLength()));
    // A missing page count becomes 0 and fails the test for 10 pages. A 12-page PDF with enough
    // text is sent; a 9-page one is not, however long its text.
    const qint64 pages = first->payload ? first->payload->pdf_page.value_or(0) : 0;
    if (pages >= 10 && cut.size() > config.minPdfContentLength())
        co_return cut;
    co_return std::nullopt;
}

} // namespace

QCoro::Task<void> StudyRoad::create(QWidget* context, OutputKind kind, NoteModel note, OutputRequest given)
{
    // The widget may be destroyed during one of the waits below; the QPointer then reads null
    // instead of dangling.
    QPointer<QWidget> page(context);
    const bool quiz = kind == OutputKind::quiz;
    const QString type = quiz ? QStringLiteral("quiz") : QStringLiteral("flash");
    // Read ahead of clearSetupReview(), so that countAndReview() at the end is told the state from
    // before the clearing.
    const bool timerWasPending = ReviewUtilsExtension::isActive();
    ReviewUtilsExtension::clearSetupReview();
    try {
        Json request = given.body ? *given.body : Json::object();
        Json options = Json::object();
        if (given.askOptions) {
            WLoadingUtils::dismiss();
            QCoro::Task<std::optional<QuizCustomOptions>> asking
                = QuizCustomSheet::show(page, type, given.language, given.input);
            const std::optional<QuizCustomOptions> chosen = co_await asking;
            // The overlay is already down at this point, and the return comes before the pop, so a
            // dismissed sheet leaves the action sheet alone.
            if (!chosen)
                co_return;
            WLoadingUtils::showLoadingWithDetails();
            // The action sheet over the calling page goes.
            WNavigatorUtils::safePop(page);
            if (chosen->count)
                options["count"] = studyStd(*chosen->count);
            if (chosen->language)
                options["language"] = studyStd(*chosen->language);
            if (chosen->input)
                options["input"] = studyStd(*chosen->input);
        } else {
            // Empty strings are left out here, whereas the sheet's answers above go in whenever
            // they are set.
            if (given.language && !given.language->isEmpty())
                options["language"] = studyStd(*given.language);
            if (given.input && !given.input->isEmpty())
                options["input"] = studyStd(*given.input);
        }
        // Replaces any "config" the given body carried, and is written even when no option was
        // set, as an empty object.
        request["config"] = options;
        QCoro::Task<std::optional<QString>> attaching = studyPdfContent();
        if (const std::optional<QString> pdf = co_await attaching)
            request["content"] = studyStd(*pdf);
        NME::setStatByType(note, type);
        if (quiz) {
            QCoro::Task<QList<QuizModel>> asking = QuizApis::createQuiz(request);
            NME::setLazyQuizList(note, co_await asking);
        } else {
            QCoro::Task<QList<FlashModel>> asking = QuizApis::createFlash(request);
            NME::setLazyFlashList(note, co_await asking);
        }
        // Worked out once the type and cards are on the note, and before storing, so that the
        // stored note carries it.
        note.title = NME::detailsDisplayTitle(note);
        QCoro::Task<NoteModel> storing = NoteCreateUtils::storeListNote(note);
        const NoteModel stored = co_await storing;
        WNavigatorUtils::PushOptions pushing;
        pushing.withModal = true;
        // Spawned rather than awaited, so the review count and the overlay's dismissal do not wait
        // for the push to finish.
        spawn(WNavigatorUtils::push(page, buildPage(kind, stored), pushing), QStringLiteral("StudyRoad.push"));

        ReviewUtilsExtension::countAndReview(timerWasPending, kStudyPendingReviewDelayMs, kStudyReviewDelayMs);
        WLoadingUtils::dismiss();
    } catch (...) {
        // Turning the error into a toast can throw too; the inner handler reports that second
        // failure instead of letting it leave the coroutine.
        try {
            WLoadingUtils::showToast(WException::from(std::current_exception()).message, kStudyErrorToastMs);
        } catch (...) {
            reportUncaughtError(std::current_exception(), QStringLiteral("StudyRoad.create"));
        }
    }
}

QWidget* StudyRoad::buildPage(OutputKind kind, const NoteModel& note)
{
    // `note` is const, so the list is read through a local copy; the page still receives the note
    // as passed.
    NoteModel read = note;
    if (kind == OutputKind::quiz)
        return new QuizPage(note, NME::lazyQuizList(read));
    return new FlashPage(note, NME::lazyFlashList(read));
}
