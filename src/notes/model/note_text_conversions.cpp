#include "notes/model/note_text_conversions.h"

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

namespace NoteModelExtension {

namespace {

// "A" for 0, "B" for 1, ...
QString conversionCapitalLetter(qint64 position)
{
    return QString(QChar(char16_t(65 + position)));
}

// Each decimal digit d of the position as the letter 97 + d: 12 gives "bc".
QString conversionDigitLetters(qint64 position)
{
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

QString conversionAnswersLine(const QList<QuizModel>& items)
{
    QStringList answers;
    for (const QuizModel& item : items)
        answers.append(conversionDigitLetters(item.answer.value_or(0)).toUpper());
    return wTr(QStringLiteral("extensions.note_model.the_answers_is_x"), { { QStringLiteral("x"), answers.join(',') } });
}

QString conversionTodoCopy(const QList<TodoModel>& items)
{
    QStringList lines;
    for (const TodoModel& item : items)
        lines.append(QStringLiteral("- [") + conversionCheckMark(item) + QStringLiteral("]: ") + conversionText(item.title));
    return lines.join('\n');
}

QString conversionCopyBody(NoteModel& note)
{
    if (isPodcast(note)) {
        const OutputServices& outputs = Services::get<OutputServices>();
        QStringList lines;
        for (const PodcastItem& item : lazyPodcastList(note))
            lines.append(outputs.speakerDisplayName(item) + QStringLiteral(":\n") + item.text);
        return lines.join(QStringLiteral("\n\n"));
    }
    if (isBrainrot(note)) {
        const auto brainrot = lazyBrainrot(note);
        return brainrot ? conversionText(brainrot->summary) : QString();
    }
    if (isFlash(note)) {
        const QList<FlashModel> cards = lazyFlashList(note);
        QStringList parts;
        for (qsizetype i = 0; i < cards.size(); ++i)
            parts.append(QString::number(i + 1) + QStringLiteral(".\nQ: ") + conversionText(cards[i].question)
                + QStringLiteral("\nA: ") + conversionText(cards[i].answer));
        return parts.join(QStringLiteral("\n\n"));
    }
    if (isQuiz(note)) {
        const QList<QuizModel> items = lazyQuizList(note);
        QStringList parts;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QuizModel& item = items[i];
            QStringList options;
            for (qsizetype o = 0; o < item.options.size(); ++o)
                options.append(QStringLiteral("  ") + conversionCapitalLetter(o) + QStringLiteral(". ") + item.options[o]);
            parts.append(QString::number(i + 1) + QStringLiteral(". ") + conversionCapitalLetter(item.answer.value_or(0))
                + QStringLiteral("\nQ: ") + conversionText(item.question) + QLatin1Char('\n') + options.join('\n')
                + QLatin1Char('\n'));
        }
        return parts.join(QStringLiteral("\n\n"));
    }
    if (isTodo(note))
        return conversionTodoCopy(lazyTodoList(note));
    return lazyContent(note);
}

// The HTML of the copied text, or none: lists of questions, cards and to-dos go as plain text.
QCoro::Task<std::optional<QString>> conversionHtml(NoteModel note, QString text, bool inlineStyles)
{
    if (text.isEmpty() || isTodo(note) || isFlash(note) || isQuiz(note))
        co_return std::nullopt;
    try {
        co_return co_await Services::get<ExportServices>().markdownToHtmlString(text, inlineStyles);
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
    NotebookModel notebook;
    notebook.id = note.nid;
    const std::optional<SourceModel> source = Services::get<SourceServices>().getSourceByNotebook(notebook);
    if (!source || !NoteSourceModelExtension::isYoutube(*source) || !source->payload || !source->payload->url
        || source->payload->url->isEmpty())
        return text;
    return WYoutubeUtils::instance().normalize(text, *source->payload->url);
}

QString getContentToCopy(NoteModel& note, bool withWatermark)
{
    QString text = WStringUtils::removeMarkdownCodeBlock(applyYoutubeTimestamps(note, conversionCopyBody(note)));
    if (withWatermark)
        text = ConfigProviderExtension::inForce().copyHeader() + QStringLiteral("\n\n") + text;
    return text;
}

QCoro::Task<std::optional<QString>> getContentToCopyHtml(NoteModel note)
{
    const QString text = getContentToCopy(note);
    co_return co_await conversionHtml(std::move(note), text, true);
}

QCoro::Task<std::optional<QString>> getContentToExportHtml(NoteModel note, bool withWatermark)
{
    const QString text = getContentToCopy(note, withWatermark);
    co_return co_await conversionHtml(std::move(note), text, false);
}

QString toPlainText(NoteModel& note)
{
    if (isQuiz(note)) {
        const QList<QuizModel> items = lazyQuizList(note);
        QStringList parts;
        for (qsizetype i = 0; i < items.size(); ++i) {
            QStringList options;
            for (qsizetype o = 0; o < items[i].options.size(); ++o)
                options.append(conversionDigitLetters(o).toUpper() + QStringLiteral(". ") + items[i].options[o]);
            parts.append((QString::number(i + 1) + QStringLiteral(". ") + conversionText(items[i].question)
                + QLatin1Char('\n') + options.join('\n') + QLatin1Char('\n'))
                    .trimmed());
        }
        return parts.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n") + conversionAnswersLine(items)
            + QLatin1Char('\n');
    }
    if (isFlash(note)) {
        const QList<FlashModel> cards = lazyFlashList(note);
        QStringList parts;
        for (qsizetype i = 0; i < cards.size(); ++i)
            parts.append((QString::number(i + 1) + QStringLiteral(". ") + conversionText(cards[i].question)
                + QLatin1Char('\n') + conversionText(cards[i].answer) + QLatin1Char('\n'))
                    .trimmed());
        return parts.join(QStringLiteral("\n\n"));
    }
    if (isTodo(note))
        return conversionTodoCopy(lazyTodoList(note));
    if (isPodcast(note) || isBrainrot(note))
        return getContentToCopy(note);
    return applyYoutubeTimestamps(note, lazyContent(note));
}

// Texts placed inside HTML paragraphs are escaped: "a < b" must not open a tag in the PDF.
QString toPdfMarkdown(NoteModel& note, bool withWatermark)
{
    if (isQuiz(note)) {
        const QList<QuizModel> items = lazyQuizList(note);
        QStringList parts;
        for (qsizetype i = 0; i < items.size(); ++i) {
            QString options;
            for (qsizetype o = 0; o < items[i].options.size(); ++o)
                options += QStringLiteral("<p class=\"wp-item wp-quiz-item\">") + conversionDigitLetters(o).toUpper()
                    + QStringLiteral(". ") + items[i].options[o].toHtmlEscaped() + QStringLiteral("</p>");
            parts.append((QStringLiteral("**") + QString::number(i + 1) + QStringLiteral(". ")
                + conversionText(items[i].question) + QStringLiteral("**\n\n") + options + QLatin1Char('\n'))
                    .trimmed());
        }
        return parts.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n**") + conversionAnswersLine(items)
            + QStringLiteral("**\n");
    }
    if (isFlash(note)) {
        const QList<FlashModel> cards = lazyFlashList(note);
        QStringList parts;
        for (qsizetype i = 0; i < cards.size(); ++i)
            parts.append((QStringLiteral("**") + QString::number(i + 1) + QStringLiteral(". ")
                + conversionText(cards[i].question) + QStringLiteral("**\n\n<p class=\"wp-item wp-flash-item\">")
                + conversionText(cards[i].answer).toHtmlEscaped() + QStringLiteral("</p>\n"))
                    .trimmed());
        return parts.join(QStringLiteral("\n\n"));
    }
    if (isTodo(note)) {
        QStringList lines;
        for (const TodoModel& item : lazyTodoList(note))
            lines.append(QStringLiteral("- [") + conversionCheckMark(item) + QStringLiteral("] <p>")
                + conversionText(item.title).toHtmlEscaped() + QStringLiteral("</p>"));
        return lines.join('\n');
    }
    if (isPodcast(note) || isBrainrot(note))
        return getContentToCopy(note, withWatermark);
    return applyYoutubeTimestamps(note, lazyContent(note));
}

QList<QStringList> toPdfPlainText(NoteModel& note)
{
    if (!isQuiz(note))
        return {};
    const QList<QuizModel> items = lazyQuizList(note);
    QStringList questions;
    QStringList answers;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString n = QString::number(i + 1);
        questions.append(QStringLiteral("*") + n + QStringLiteral(". ") + conversionText(items[i].question)
            + QStringLiteral("*"));
        QStringList options;
        for (qsizetype o = 0; o < items[i].options.size(); ++o)
            options.append(conversionDigitLetters(o) + QStringLiteral(") ") + items[i].options[o]);
        questions.append(options.join('\n'));
        if (i + 1 < items.size())
            questions.append(QString());
        answers.append(n + QStringLiteral(". ") + conversionDigitLetters(items[i].answer.value_or(0)));
    }
    return { questions, { QStringLiteral("*Answer Key:*"), answers.join('\n') } };
}

} // namespace NoteModelExtension
