/*
 * Renders a note as text for each way out of the app, choosing the layout by the note's kind.
 * Quiz, flash-card and to-do notes have layouts of their own, podcast and short-video notes reuse
 * the copy text, and the remaining kinds fall through to their content. The copy text is built in
 * a fixed order: body, time links, code fences, header; the HTML is converted from that same
 * Markdown. Questions and cards are numbered from 1, while quiz options and stored answers both
 * count from 0 and go through the same letter helpers, which keeps them matched.
 */
#include "notes/model/note_text_conversions.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "data/extensions/note_model_extension.h"
#include "data/extensions/source_model_extension.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"
#include "kit/w_string_utils.h"
#include "shell/services/export_services.h"
#include "shell/services/output_services.h"
#include "shell/services/source_services.h"
#include "sources/video/w_youtube_utils.h"

#include <exception>

using namespace NoteModelExtension;

namespace NoteSharing {

namespace {

// "A" for 0, "B" for 1, ...
QString conversionCapitalLetter(qint64 position)
{
    // 65 is "A", so position 3 gives 68, "D". The result is a letter for positions 0 to 25.
    return QString(QChar(char16_t(65 + position)));
}

// Each decimal digit d of the position as the letter 97 + d: 12 gives "bc".
QString conversionDigitLetters(qint64 position)
{
    // For 0 to 9, once upper-cased, this agrees with conversionCapitalLetter; 10 gives "ba" here
    // and "K" there. Options and answers of one layout must therefore use the same helper.
    QString letters = QString::number(position);
    for (QChar& c : letters)
        if (c.isDigit())
            c = QChar(char16_t(97 + c.digitValue()));
    return letters;
}

QString conversionText(const std::optional<QString>& text)
{
    return text.value_or(QString());
}

QString conversionCheckMark(const TodoModel& item)
{
    return item.isDone() ? QStringLiteral("x") : QStringLiteral(" ");
}

// Each item rendered with its number from 1, joined by `separator`.
template <class Item, class Render>
QString conversionNumbered(const QList<Item>& items, const QString& separator, Render render)
{
    // An empty list joins to an empty text, with no number and no separator.
    QStringList parts;
    parts.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        parts.append(render(items[i], QString::number(i + 1)));
    return parts.join(separator);
}

// Each option rendered with its position from 0, joined by `separator`.
template <class Render> QString conversionOptions(const QuizModel& item, const QString& separator, Render render)
{
    // Positions start at 0 because the letter helpers take 0 as the first letter.
    QStringList parts;
    for (qsizetype o = 0; o < item.options.size(); ++o)
        parts.append(render(o, item.options[o]));
    return parts.join(separator);
}

// Answers 0, 2 and 1 become "A,C,B", which fills the x of the translated sentence. A missing
// answer counts as 0 and shows as "A".
QString conversionAnswersLine(const QList<QuizModel>& items)
{
    QStringList answers;
    for (const QuizModel& item : items)
        answers.append(conversionDigitLetters(item.answer.value_or(0)).toUpper());
    return wTr(Msg::extensionsNoteModelTheAnswersIsX, { { QStringLiteral("x"), answers.join(',') } });
}

// A finished item titled "Milk" gives "- [x]: Milk", an open one "- [ ]: Milk".
QString conversionTodoCopy(const QList<TodoModel>& items)
{
    QStringList lines;
    for (const TodoModel& item : items)
        lines.append(
            QStringLiteral("- [") + conversionCheckMark(item) + QStringLiteral("]: ") + conversionText(item.title));
    return lines.join('\n');
}

QString conversionCopyBody(NoteModel& note)
{
    if (isPodcast(note)) {
        const OutputServices& outputs = Services::get<OutputServices>();
        QStringList lines;
        // Each turn is the speaker's display name with a colon, then the spoken text on the next
        // line; a blank line parts the turns.
        for (const PodcastItem& item : lazyPodcastList(note))
            lines.append(outputs.speakerDisplayName(item) + QStringLiteral(":\n") + item.text);
        return lines.join(QStringLiteral("\n\n"));
    }
    if (isBrainrot(note)) {
        const auto brainrot = lazyBrainrot(note);
        return brainrot ? conversionText(brainrot->summary) : QString();
    }
    if (isFlash(note))
        return conversionNumbered(
            lazyFlashList(note), QStringLiteral("\n\n"), [](const FlashModel& card, const QString& n) {
                return n + QStringLiteral(".\nQ: ") + conversionText(card.question) + QStringLiteral("\nA: ")
                    + conversionText(card.answer);
            });
    if (isQuiz(note))
        return conversionNumbered(
            lazyQuizList(note), QStringLiteral("\n\n"), [](const QuizModel& item, const QString& n) {
                const QString options
                    = conversionOptions(item, QStringLiteral("\n"), [](qsizetype o, const QString& option) {
                          return QStringLiteral("  ") + conversionCapitalLetter(o) + QStringLiteral(". ") + option;
                      });
                // The answer's letter stands beside the number: a first question with answer 2
                // begins "1. C". The option lines use the same letter helper, so the "C" points at
                // the third option.
                return n + QStringLiteral(". ") + conversionCapitalLetter(item.answer.value_or(0))
                    + QStringLiteral("\nQ: ") + conversionText(item.question) + QLatin1Char('\n') + options
                    + QLatin1Char('\n');
            });
    if (isTodo(note))
        return conversionTodoCopy(lazyTodoList(note));
    return lazyContent(note);
}

// The note's copy text, with the header when asked. The plain text goes without its code
// fences; the HTML keeps them, to show code as code.
QString conversionCopyMarkdown(NoteModel& note, bool withWatermark, bool keepFences)
{
    // The time links are rewritten before the header is added, so neither this step nor the fence
    // removal touches the header's own text.
    QString text = applyYoutubeTimestamps(note, conversionCopyBody(note));
    if (!keepFences)
        text = WStringUtils::removeMarkdownCodeBlock(text);
    if (withWatermark)
        text = ConfigProviderExtension::inForce().copyHeader() + QStringLiteral("\n\n") + text;
    return text;
}

// The HTML of the copied text, or none: lists of questions, cards and to-dos go as plain text.
QCoro::Task<std::optional<QString>> conversionHtml(NoteModel note, bool withWatermark, bool inlineStyles)
{
    if (isTodo(note) || isFlash(note) || isQuiz(note))
        co_return std::nullopt;
    const QString markdown = conversionCopyMarkdown(note, withWatermark, true);
    // Only a text without watermark can be empty here, as the header branch adds at least two line
    // breaks; with the watermark an empty note still yields HTML.
    if (markdown.isEmpty())
        co_return std::nullopt;
    try {
        // The await has to stay inside the try: handing the task on unawaited would let a failed
        // conversion get past this handler instead of ending as none.
        co_return co_await Services::get<ExportServices>().markdownToHtmlString(markdown, inlineStyles);
    } catch (const std::exception& error) {
        WLogger::dev(QStringLiteral("note HTML conversion failed: ") + QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
}

} // namespace

QString applyYoutubeTimestamps(const NoteModel& note, const QString& text)
{
    if (!isTable(note))
        return text;
    // The lookup takes a notebook and the note holds only its id, so a bare model carrying that id
    // stands in for the full one.
    NotebookModel notebook;
    notebook.id = note.nid;
    const std::optional<SourceModel> source = Services::get<SourceServices>().getSourceByNotebook(notebook);
    // The order matters: each optional is tested before the next condition reads through it. A
    // missing or empty address leaves the text as it came.
    if (!source || !NoteSourceModelExtension::isYoutube(*source) || !source->payload || !source->payload->url
        || source->payload->url->isEmpty())
        return text;
    return WYoutubeUtils::instance().normalize(text, *source->payload->url);
}

QString getContentToCopy(NoteModel& note, bool withWatermark)
{
    return conversionCopyMarkdown(note, withWatermark, false);
}

// The note is taken by value and moved on, so the conversion works on its own copy and does not
// depend on the caller's note while it is suspended.
QCoro::Task<std::optional<QString>> getContentToCopyHtml(NoteModel note)
{
    // No watermark, and inline styles; the export below is the reverse on styles and leaves the
    // watermark to its caller.
    co_return co_await conversionHtml(std::move(note), false, true);
}

QCoro::Task<std::optional<QString>> getContentToExportHtml(NoteModel note, bool withWatermark)
{
    co_return co_await conversionHtml(std::move(note), withWatermark, false);
}

QString toPlainText(NoteModel& note)
{
    if (isQuiz(note)) {
        const QList<QuizModel> items = lazyQuizList(note);
        // Unlike the copy text, which shows each answer beside its question, this layout keeps the
        // answers back for one line at the end.
        const QString questions
            = conversionNumbered(items, QStringLiteral("\n\n"), [](const QuizModel& item, const QString& n) {
                  const QString options
                      = conversionOptions(item, QStringLiteral("\n"), [](qsizetype o, const QString& option) {
                            return conversionDigitLetters(o).toUpper() + QStringLiteral(". ") + option;
                        });
                  // Trimming drops the line break at the end, and the one after the question when
                  // there are no options, so exactly one blank line from the separator parts the
                  // questions.
                  return (n + QStringLiteral(". ") + conversionText(item.question) + QLatin1Char('\n') + options
                      + QLatin1Char('\n'))
                      .trimmed();
              });
        return questions + QStringLiteral("\n\n") + conversionAnswersLine(items) + QLatin1Char('\n');
    }
    if (isFlash(note))
        return conversionNumbered(
            lazyFlashList(note), QStringLiteral("\n\n"), [](const FlashModel& card, const QString& n) {
                return (n + QStringLiteral(". ") + conversionText(card.question) + QLatin1Char('\n')
                    + conversionText(card.answer) + QLatin1Char('\n'))
                    .trimmed();
            });
    if (isTodo(note))
        return conversionTodoCopy(lazyTodoList(note));
    // The copy text comes without watermark and without code fences, whereas the content returned
    // below keeps its fences.
    if (isPodcast(note) || isBrainrot(note))
        return getContentToCopy(note);
    return applyYoutubeTimestamps(note, lazyContent(note));
}

// Texts placed inside HTML paragraphs are escaped: "a < b" must not open a tag in the PDF.
QString toPdfMarkdown(NoteModel& note, bool withWatermark)
{
    // `withWatermark` matters only to the podcast and short-video branch near the end; the other
    // kinds give the same text either way.
    if (isQuiz(note)) {
        const QList<QuizModel> items = lazyQuizList(note);
        const QString questions
            = conversionNumbered(items, QStringLiteral("\n\n"), [](const QuizModel& item, const QString& n) {
                  // Each option is a paragraph element of its own, so the options are joined with
                  // nothing between them.
                  const QString options = conversionOptions(item, QString(), [](qsizetype o, const QString& option) {
                      return QStringLiteral("<p class=\"wp-item wp-quiz-item\">") + conversionDigitLetters(o).toUpper()
                          + QStringLiteral(". ") + option.toHtmlEscaped() + QStringLiteral("</p>");
                  });
                  // The question is Markdown in bold marks and the options are HTML; the blank
                  // line between them ends the Markdown paragraph first.
                  return (QStringLiteral("**") + n + QStringLiteral(". ") + conversionText(item.question)
                      + QStringLiteral("**\n\n") + options + QLatin1Char('\n'))
                      .trimmed();
              });
        return questions + QStringLiteral("\n\n**") + conversionAnswersLine(items) + QStringLiteral("**\n");
    }
    if (isFlash(note))
        return conversionNumbered(
            lazyFlashList(note), QStringLiteral("\n\n"), [](const FlashModel& card, const QString& n) {
                return (QStringLiteral("**") + n + QStringLiteral(". ") + conversionText(card.question)
                    + QStringLiteral("**\n\n<p class=\"wp-item wp-flash-item\">")
                    + conversionText(card.answer).toHtmlEscaped() + QStringLiteral("</p>\n"))
                    .trimmed();
            });
    if (isTodo(note)) {
        QStringList lines;
        // The check mark is followed by a space, the Markdown form of a task-list item, where the
        // copy text has a colon.
        for (const TodoModel& item : lazyTodoList(note))
            lines.append(QStringLiteral("- [") + conversionCheckMark(item) + QStringLiteral("] <p>")
                + conversionText(item.title).toHtmlEscaped() + QStringLiteral("</p>"));
        return lines.join('\n');
    }
    // The PDF is drawn from HTML: code fences stay for it.
    if (isPodcast(note) || isBrainrot(note))
        return conversionCopyMarkdown(note, withWatermark, true);
    return applyYoutubeTimestamps(note, lazyContent(note));
}

QList<QStringList> toPdfPlainText(NoteModel& note)
{
    if (!isQuiz(note))
        return {};
    const QList<QuizModel> items = lazyQuizList(note);
    // Each question takes two entries, its title and its options as one text with line breaks.
    // With an empty entry between questions, two questions make five entries and three make eight.
    QStringList questions;
    QStringList answers;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString n = QString::number(i + 1);
        questions.append(
            QStringLiteral("*") + n + QStringLiteral(". ") + conversionText(items[i].question) + QStringLiteral("*"));
        questions.append(conversionOptions(items[i], QStringLiteral("\n"), [](qsizetype o, const QString& option) {
            return conversionDigitLetters(o) + QStringLiteral(") ") + option;
        }));
        // The spacer goes between questions only, so the block does not end with an empty entry.
        if (i + 1 < items.size())
            questions.append(QString());
        // One line per question, numbered like the questions: answer 2 of the first gives "1. c",
        // in the lower case of the option lines above.
        answers.append(n + QStringLiteral(". ") + conversionDigitLetters(items[i].answer.value_or(0)));
    }
    // The second block has two entries, the heading and all answers as one text, so its size does
    // not grow with the quiz.
    return { questions, { QStringLiteral("*Answer Key:*"), answers.join('\n') } };
}

} // namespace NoteSharing
