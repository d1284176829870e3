#include "export/md_export_services.h"

#include "export/md_to_html_utils.h"

QCoro::Task<QString> MdExportServices::markdownToHtmlString(QString markdown, bool inlineStyles)
{
    co_return co_await MdToHtmlUtils::instance().markdownToHtmlString(std::move(markdown), inlineStyles);
}
