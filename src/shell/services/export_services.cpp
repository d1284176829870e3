#include "shell/services/export_services.h"

#include "data/catalog/app_message_keys.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_exception.h"
#include "shell/services/service_placeholder_page.h"

#include <QLabel>

QCoro::Task<QString> ExportServices::markdownToHtmlString(QString markdown, bool inlineStyles)
{
    Q_UNUSED(markdown);
    Q_UNUSED(inlineStyles);
    throw WException(QStringLiteral("notFound"), QStringLiteral("no Markdown converter installed"));
    // Never reached, but a co_return makes the function a coroutine: the exception is then kept in
    // the task and raised where the caller awaits it, not at the call.
    co_return QString();
}

QCoro::Task<QByteArray> ExportServices::addWatermark(QByteArray image)
{
    Q_UNUSED(image);
    throw WException(QStringLiteral("error"), QStringLiteral("No watermark stamp is installed."));
    co_return QByteArray();
}

QCoro::Task<void> ExportServices::editMarkdown(QWidget* context, QString title, QString text, MarkdownEditorSave onSave)
{
    Q_UNUSED(context);
    Q_UNUSED(title);
    Q_UNUSED(text);
    Q_UNUSED(onSave);
    throw WException(QStringLiteral("error"), QStringLiteral("The Markdown editor is not available."));
    co_return;
}

QWidget* ExportServices::buildLiveTranscriptShareSheet(const SourceModel& source, QWidget* parent)
{
    Q_UNUSED(source);
    return new ServicePlaceholderPage(Msg::sheetLiveTranscriptShareTitle, parent);
}

QCoro::Task<void> ExportServices::convertAndShare(
    QString markdown, std::optional<QString> date, std::optional<QString> title, QString fileName, bool withWatermark)
{
    Q_UNUSED(markdown);
    Q_UNUSED(date);
    Q_UNUSED(title);
    Q_UNUSED(fileName);
    Q_UNUSED(withWatermark);
    // Completes without an exception, so the toast is the only sign that nothing was exported.
    WLoadingUtils::showToast(QStringLiteral("PDF export is not available."));
    co_return;
}

QCoro::Task<void> ExportServices::convertPlainTextAndShare(QList<QStringList> blocks, std::optional<QString> date,
    std::optional<QString> title, QString fileName, bool withWatermark)
{
    Q_UNUSED(blocks);
    // A virtual call, so a subclass's convertAndShare() runs if there is one. It receives an empty
    // Markdown string, as the blocks are not turned into text.
    co_await convertAndShare(QString(), std::move(date), std::move(title), std::move(fileName), withWatermark);
}

QWidget* ExportServices::buildMarkdownView(const MarkdownViewParams& params, QWidget* parent)
{
    auto* label = new QLabel(params.text, parent);
    // Without this QLabel guesses the format and may render markup; here "<b>hi</b>" appears with
    // its tags, and Markdown marks stay visible too.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    const WTextStyle style = params.style.value_or(myTextTheme().mainbodyMedium);
    label->setFont(style.toFont());
    QPalette palette = label->palette();
    // The colour falls back separately from the style: a given style without a colour keeps its
    // font and takes the theme's text colour.
    palette.setColor(QPalette::WindowText, style.color.value_or(myColorTheme().text).toQColor());
    label->setPalette(palette);
    if (params.selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void ExportServices::setMarkdownText(QWidget* view, const QString& text)
{
    // A null view or one that isn't a QLabel is left alone; for a label the whole text is
    // replaced.
    if (auto* plain = qobject_cast<QLabel*>(view))
        plain->setText(text);
}

void ExportServices::showNotebookShareSheet(
    QWidget* context, const NotebookModel& notebook, const std::optional<SourceModel>& source)
{
    Q_UNUSED(context);
    Q_UNUSED(notebook);
    Q_UNUSED(source);
}
