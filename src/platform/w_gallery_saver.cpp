#include "platform/w_gallery_saver.h"

#include "platform/w_file_copy.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QVariantMap>

QString WFolderGallerySaver::targetFolderFor(const QString& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    const bool video = type.name().startsWith(QLatin1String("video/"));
    return QStandardPaths::writableLocation(video ? QStandardPaths::MoviesLocation : QStandardPaths::PicturesLocation);
}

QCoro::Task<QVariant> WFolderGallerySaver::save(QString path)
{
    QVariantMap answer;
    const QFileInfo source(path);
    if (!source.isFile()) {
        answer[QStringLiteral("isSuccess")] = false;
        answer[QStringLiteral("errorMessage")] = QStringLiteral("File not found");
        co_return answer;
    }
    const QDir folder(targetFolderFor(path));
    if (!folder.mkpath(QStringLiteral("."))) {
        answer[QStringLiteral("isSuccess")] = false;
        answer[QStringLiteral("errorMessage")] = QStringLiteral("Cannot create the folder");
        co_return answer;
    }
    const QString base = source.completeBaseName();
    const QString suffix = source.suffix().isEmpty() ? QString() : QStringLiteral(".") + source.suffix();
    QString target = folder.filePath(source.fileName());
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = folder.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix));
    // A new file under the user's umask, not a copy of the private temporary file's mode.
    const bool copied = WFileCopy::toNewFile(path, target);
    answer[QStringLiteral("isSuccess")] = copied;
    if (copied)
        answer[QStringLiteral("filePath")] = target;
    else
        answer[QStringLiteral("errorMessage")] = QStringLiteral("Failed to save");
    co_return answer;
}
