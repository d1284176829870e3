#include "kit/w_exception.h"
#include "shell/services/export_services.h"
#include "shell/services/folder_services.h"
#include "shell/services/recording_services.h"

#include <nlohmann/json.hpp>

// The defaults of the views the notebook actions open: until their subsystems land each opens
// nothing and answers as a dismissal, so the flow that asked ends without a word.

QCoro::Task<QByteArray> ExportServices::convert(
    QString markdown, std::optional<QString> date, std::optional<QString> title, bool withWatermark, bool printLayout)
{
    Q_UNUSED(markdown);
    Q_UNUSED(date);
    Q_UNUSED(title);
    Q_UNUSED(withWatermark);
    Q_UNUSED(printLayout);
    throw WException(QStringLiteral("error"), QStringLiteral("PDF export is not available."));
    co_return QByteArray();
}

QCoro::Task<void> ExportServices::showTranscriptShareSheet(QWidget*, NotebookModel, SourceModel)
{
    co_return;
}

QCoro::Task<void> ExportServices::showFullNotebookShareSheet(QWidget*, NotebookModel, SourceModel)
{
    co_return;
}

QCoro::Task<bool> ExportServices::showPublishNamespacePage(QWidget*)
{
    co_return false;
}

QCoro::Task<std::optional<QString>> ExportServices::showPublishOptionsSheet(QWidget*)
{
    co_return std::nullopt;
}

QCoro::Task<void> ExportServices::showPublishDetailsPage(QWidget*, std::optional<PostModel>)
{
    co_return;
}

QCoro::Task<std::optional<QVariant>> RecordingServices::showRecordFilePage(QWidget*)
{
    co_return std::nullopt;
}

