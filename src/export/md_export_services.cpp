#include "export/md_export_services.h"

#include "export/md_to_html_utils.h"
#include "export/view/my_markdown.h"
#include "ui_kit/theme/w_theme_context.h"

QCoro::Task<QString> MdExportServices::markdownToHtmlString(QString markdown, bool inlineStyles)
{
    co_return co_await MdToHtmlUtils::instance().markdownToHtmlString(std::move(markdown), inlineStyles);
}

QWidget* MdExportServices::buildMarkdownView(const QString& text, QWidget* parent)
{
    return new MyMarkdown(text, { .style = myTextTheme().mainbodyMedium, .selectable = true }, parent);
}

void MdExportServices::setMarkdownText(QWidget* view, const QString& text)
{
    if (auto* markdown = qobject_cast<MyMarkdown*>(view))
        markdown->setText(text);
}
