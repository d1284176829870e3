#include "export/md_export_services.h"

#include "export/md_to_html_utils.h"
#include "export/view/my_markdown.h"
#include "kit/theme/w_theme_context.h"

QCoro::Task<QString> MdExportServices::markdownToHtmlString(QString markdown, bool inlineStyles)
{
    co_return co_await MdToHtmlUtils::instance().markdownToHtmlString(std::move(markdown), inlineStyles);
}

QWidget* MdExportServices::buildMarkdownView(const MarkdownViewParams& params, QWidget* parent)
{
    MyMarkdownOptions options;
    options.style = params.style.value_or(myTextTheme().mainbodyMedium);
    options.selectable = params.selectable;
    options.rawHtml = !params.untrusted;
    options.h1Style = params.headingStyles[0];
    options.h2Style = params.headingStyles[1];
    options.h3Style = params.headingStyles[2];
    options.h4Style = params.headingStyles[3];
    options.h5Style = params.headingStyles[4];
    options.h6Style = params.headingStyles[5];
    if (params.highlineColor)
        options.highlineColor = *params.highlineColor;
    options.linkColor = params.linkColor;
    options.onTapLink = params.onTapLink;
    return new MyMarkdown(params.text, std::move(options), parent);
}

void MdExportServices::setMarkdownText(QWidget* view, const QString& text)
{
    if (auto* markdown = qobject_cast<MyMarkdown*>(view))
        markdown->setText(text);
    else
        ExportServices::setMarkdownText(view, text);
}
