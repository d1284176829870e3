#include "platform/w_gallery_saver.h"

#include "platform/w_file_copy.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVariantMap>

QString WFolderGallerySaver::targetFolderFor(const QString& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    const bool video = type.name().startsWith(QLatin1String("video/"));
    return QStandardPaths::writableLocation(video ? QStandardPaths::MoviesLocation : QStandardPaths::PicturesLocation);
}

QCoro::Task<QVariant> WFolderGallerySaver::save(QString path, QString name)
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
    // A name that cannot be a file name (empty, or only dots) leaves the file's own; a long one is
    // cut well inside the system's limit of a name's bytes.
    QString base = name.trimmed().left(80);
    if (!base.isEmpty() && base.back().isHighSurrogate())
        base.chop(1);
    base = base.trimmed();
    base.replace(QRegularExpression(QStringLiteral(R"([/\\:*?"<>|\x00])")), QStringLiteral("_"));
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = source.completeBaseName();
    const QString suffix = source.suffix().isEmpty() ? QString() : QStringLiteral(".") + source.suffix();
    QString target = folder.filePath(base + suffix);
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
