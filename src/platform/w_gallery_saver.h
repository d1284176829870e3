#pragma once

#include <QString>
#include <QVariant>

#include <qcorotask.h>

// Saving a file to the photo library, as `name` (without extension; the file's own name when
// empty). The answer is a map with "filePath", "isSuccess" and, on failure, "errorMessage".
class WGallerySaver {
public:
    virtual ~WGallerySaver() = default;
    virtual QCoro::Task<QVariant> save(QString path, QString name) = 0;
};

// The library here is the user's Pictures folder (Movies for videos): the file is copied
// there under a name not yet taken.
class WFolderGallerySaver : public WGallerySaver {
public:
    QCoro::Task<QVariant> save(QString path, QString name) override;

    // The folder a file goes to, by its media type.
    static QString targetFolderFor(const QString& path);
};
