#include "data/extensions/brainrot_model_extension.h"

#include "data/net/signed_url/upload_apis.h"
#include "kit/w_path_utils.h"

#include <QDir>

namespace BrainrotModelExtension {

QString storageDir()
{
    return QDir(WPathUtils::instance().temporaryDirectoryPath()).filePath(QStringLiteral("brainrot"));
}

QString localFileName(const BrainrotModel& brainrot)
{
    return QStringLiteral("brainrot_") + brainrot.job_id.value_or(QString()) + QLatin1Char('.')
        + WPathUtils::getFileExtension(brainrot.url.value_or(QString()));
}

QString localFilePath(const BrainrotModel& brainrot)
{
    // The job id comes from the server: it may only name a file inside the folder.
    return WPathUtils::fileInFolder(storageDir(), localFileName(brainrot));
}

QString signedUrl(const BrainrotModel& brainrot)
{
    const QString url = brainrot.url.value_or(QString());
    if (url.isEmpty())
        return {};
    return UploadApis::instance().getSignedUrl(url);
}

} // namespace BrainrotModelExtension
