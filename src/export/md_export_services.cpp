/*
 * Forwards export, editing, viewing, publishing and sharing requests to the classes that do the
 * work, adapting arguments on the way. The PDF calls turn their date text into an optional date
 * through one helper, and the Markdown view gets its options from the caller's parameters. Pages
 * are pushed through the navigator and awaited, while sheets are left to their own openers. The
 * methods use no member fields, so what outlives a call is held by the pages, widgets and
 * providers they reach.
 */
#include "export/md_export_services.h"

#include "export/editor/markdown_editor_page.h"
#include "export/image/w_water_mask_utils.h"
#include "export/md_to_html_utils.h"
#include "export/pdf/md_to_pdf_utils.h"
#include "export/publish/publish_details_page.h"
#include "export/publish/publish_namespace_page.h"
#include "export/publish/publish_options_sheet.h"
#include "export/publish/publish_profile_provider.h"
#include "export/share/share_sheet_openers.h"
#include "export/view/my_markdown.h"
#include "kit/async/spawn.h"
#include "kit/models/w_date_time.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_exception.h"

namespace {

std::optional<QDateTime> exportServicesDate(const std::optional<QString>& date)
{
    // Missing, empty and unparsable dates all end as "no date", so a bad date never stops an
    // export.
    if (!date || date->isEmpty())
        return std::nullopt;
    const std::optional<WDateTime> parsed = WDateTime::parse(*date);
    if (!parsed)
        return std::nullopt;
    return parsed->toQDateTime();
}

// The page's save: the caller's callback with a close that finds the page only while it lives.
QCoro::Task<void> exportServicesSaveEdited(
    ExportServices::MarkdownEditorSave onSave, QString text, QPointer<MarkdownEditorPage> page)
{
    // The closure holds a QPointer, which turns null when the page is destroyed. A save that
    // finishes after the user has left then closes nothing instead of touching a dead page.
    std::function<void()> closePage = [page] {
        if (page)
            page->close();
    };
    // The callback is a by-value parameter, so it lives in this coroutine's frame until the save
    // has finished, along with anything it captured.
    QCoro::Task<void> saving = onSave(std::move(text), std::move(closePage));
    co_await std::move(saving);
}

} // namespace

QCoro::Task<QString> MdExportServices::markdownToHtmlString(QString markdown, bool inlineStyles)
{
    co_return co_await MdToHtmlUtils::instance().markdownToHtmlString(std::move(markdown), inlineStyles);
}

QCoro::Task<QByteArray> MdExportServices::addWatermark(QByteArray image)
{
    co_return co_await WWaterMaskUtils::addWatermark(std::move(image));
}

QCoro::Task<void> MdExportServices::editMarkdown(
    QWidget* context, QString title, QString text, MarkdownEditorSave onSave)
{
    // Checked before the page is created, so nothing is left to delete. As this is a coroutine,
    // the exception reaches the caller when the task is awaited.
    if (!context)
        throw WException(QStringLiteral("error"), QStringLiteral("The Markdown editor has no window to open in."));
    // The save callback must exist before the page it refers to, so both share this holder, which
    // is filled right after construction. It holds a weak pointer, so the page owning the callback
    // does not keep itself alive through it.
    auto pageOf = std::make_shared<QPointer<MarkdownEditorPage>>();
    auto* page = new MarkdownEditorPage(std::move(title), std::move(text), [onSave, pageOf](QString edited) {
        return exportServicesSaveEdited(onSave, std::move(edited), *pageOf);
    });
    *pageOf = page;
    // The value the page returns is dropped; edited text leaves through the save callback alone.
    QCoro::Task<std::optional<QVariant>> shown = WNavigatorUtils::push(context, page);
    co_await std::move(shown);
}

QCoro::Task<void> MdExportServices::convertAndShare(
    QString markdown, std::optional<QString> date, std::optional<QString> title, QString fileName, bool withWatermark)
{
    // The file name comes before the title here, the reverse of this method's own parameters.
    co_await MdToPdfUtils::instance().convertAndShare(
        std::move(markdown), exportServicesDate(date), std::move(fileName), std::move(title), withWatermark);
}

QCoro::Task<void> MdExportServices::convertPlainTextAndShare(QList<QStringList> blocks, std::optional<QString> date,
    std::optional<QString> title, QString fileName, bool withWatermark)
{
    // Takes the same argument order as the Markdown variant: blocks, date, file name, title.
    co_await MdToPdfUtils::instance().convertPlainTextAndShare(
        std::move(blocks), exportServicesDate(date), std::move(fileName), std::move(title), withWatermark);
}

QCoro::Task<QByteArray> MdExportServices::convert(
    QString markdown, std::optional<QString> date, std::optional<QString> title, bool withWatermark, bool printLayout)
{
    // Returns the converted bytes to the caller and takes no file name, unlike the sharing
    // variants.
    co_return co_await MdToPdfUtils::instance().convert(
        std::move(markdown), exportServicesDate(date), std::move(title), withWatermark, printLayout);
}

QWidget* MdExportServices::buildMarkdownView(const MarkdownViewParams& params, QWidget* parent)
{
    MyMarkdownOptions options;
    // Without a style from the caller, the current theme's medium body text is used.
    options.style = params.style.value_or(myTextTheme().mainbodyMedium);
    options.selectable = params.selectable;
    // The flag is inverted: untrusted text turns raw HTML off.
    options.rawHtml = !params.untrusted;
    // Heading styles are indexed from zero, so level 1 is at index 0 and level 6 at index 5; the
    // array needs six entries.
    options.h1Style = params.headingStyles[0];
    options.h2Style = params.headingStyles[1];
    options.h3Style = params.headingStyles[2];
    options.h4Style = params.headingStyles[3];
    options.h5Style = params.headingStyles[4];
    options.h6Style = params.headingStyles[5];
    // Assigned only when given, so that the default in the options survives otherwise.
    if (params.highlineColor)
        options.highlineColor = *params.highlineColor;
    options.linkColor = params.linkColor;
    options.onTapLink = params.onTapLink;
    return new MyMarkdown(params.text, std::move(options), parent);
}

void MdExportServices::setMarkdownText(QWidget* view, const QString& text)
{
    // The cast gives null for a null pointer or another kind of widget, and the call then does
    // nothing.
    if (auto* markdown = qobject_cast<MyMarkdown*>(view))
        markdown->setText(text);
}

QCoro::Task<std::optional<PublishProfileModel>> MdExportServices::initPublishProfile()
{
    PublishProfileProvider* provider = PublishProfileProvider::find();
    // No registered provider gives an empty result, not an error, so callers treat it like a
    // missing profile.
    if (!provider)
        co_return std::nullopt;
    co_return co_await provider->init();
}

std::optional<PublishProfileModel> MdExportServices::currentPublishProfile() const
{
    // Reads the profile the provider holds at this moment, without waiting; getPublishProfile()
    // asks the provider to get it first.
    const PublishProfileProvider* provider = PublishProfileProvider::find();
    return provider ? provider->profile() : std::nullopt;
}

QCoro::Task<std::optional<PublishProfileModel>> MdExportServices::getPublishProfile()
{
    // Held weakly because the provider may be destroyed while get() is suspended; it is therefore
    // tested again before its profile is read.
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
    // A page closed without a result counts as false, the same as one that returns false.
    co_return result && result->toBool();
}

QCoro::Task<std::optional<QString>> MdExportServices::showPublishOptionsSheet(QWidget* context)
{
    // Not a coroutine itself: the sheet's own task is handed straight to the caller.
    return PublishOptionsSheet::show(context);
}

QCoro::Task<void> MdExportServices::showPublishDetailsPage(QWidget* context, std::optional<PostModel> post)
{
    QCoro::Task<std::optional<QVariant>> pushing
        = WNavigatorUtils::push(context, new PublishDetailsPage(std::move(post)));
    co_await pushing;
}

void MdExportServices::showNotebookShareSheet(
    QWidget* context, const NotebookModel& notebook, const std::optional<SourceModel>& source)
{
    // Started without being awaited, so this returns at once and the caller cannot tell when the
    // sheet is done.
    spawn(ShareSheetOpeners::showNotebookShareSheet(context, notebook, source), QStringLiteral("ExportServices.share"));
}

QCoro::Task<void> MdExportServices::showFullNotebookShareSheet(
    QWidget* context, NotebookModel notebook, SourceModel source)
{
    // The models are taken by value and moved on, so the caller's own objects need not outlive the
    // wait.
    QCoro::Task<void> shown
        = ShareSheetOpeners::showFullNotebookShareSheet(context, std::move(notebook), std::move(source));
    co_await std::move(shown);
}

QCoro::Task<void> MdExportServices::showTranscriptShareSheet(
    QWidget* context, NotebookModel notebook, SourceModel source)
{
    QCoro::Task<void> shown
        = ShareSheetOpeners::showTranscriptShareSheet(context, std::move(notebook), std::move(source));
    co_await std::move(shown);
}

QWidget* MdExportServices::buildLiveTranscriptShareSheet(const SourceModel& source, QWidget* parent)
{
    // Only builds the widget and hands it over; placing and showing it is up to the caller.
    return ShareSheetOpeners::buildLiveTranscriptShareSheet(source, parent);
}
