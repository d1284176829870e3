#include "export/md_export_services.h"

#include "export/md_to_html_utils.h"
#include "export/publish/publish_details_page.h"
#include "export/publish/publish_namespace_page.h"
#include "export/publish/publish_profile_provider.h"
#include "export/view/my_markdown.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"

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

QCoro::Task<std::optional<PublishProfileModel>> MdExportServices::initPublishProfile()
{
    PublishProfileProvider* provider = PublishProfileProvider::find();
    if (!provider)
        co_return std::nullopt;
    co_return co_await provider->init();
}

QCoro::Task<std::optional<PublishProfileModel>> MdExportServices::getPublishProfile()
{
    QPointer<PublishProfileProvider> provider = PublishProfileProvider::find();
    if (!provider)
        co_return std::nullopt;
    co_await provider->get();
    co_return provider ? provider->profile() : std::nullopt;
}

QCoro::Task<bool> MdExportServices::showPublishNamespacePage(QWidget* context)
{
    QCoro::Task<std::optional<QVariant>> pushing = WNavigatorUtils::push(context, new PublishNamespacePage);
    const std::optional<QVariant> result = co_await pushing;
    co_return result && result->toBool();
}

QCoro::Task<void> MdExportServices::showPublishDetailsPage(QWidget* context, std::optional<PostModel> post)
{
    QCoro::Task<std::optional<QVariant>> pushing
        = WNavigatorUtils::push(context, new PublishDetailsPage(std::move(post)));
    co_await pushing;
}
