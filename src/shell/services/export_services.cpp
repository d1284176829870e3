#include "shell/services/export_services.h"

#include "kit/w_exception.h"

QCoro::Task<QString> ExportServices::markdownToHtmlString(QString markdown, bool inlineStyles)
{
    Q_UNUSED(markdown);
    Q_UNUSED(inlineStyles);
    throw WException(QStringLiteral("notFound"), QStringLiteral("no Markdown converter installed"));
    co_return QString();
}
