#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <functional>
#include <optional>

// Shared Google Drive links: recognised, turned into their direct-download form, named from the
// answer's headers and downloaded where the caller says.
class GoogleDriveUtils {
public:
    static GoogleDriveUtils& instance();

    using Headers = QMap<QString, QStringList>;
    // Given the file name and the answer's headers (lower-case names), where to save the file.
    using PathFunction = std::function<QString(const QString& fileName, const Headers& headers)>;

    bool isGoogleDrive(const QString& url) const;
    static std::optional<QString> extractGoogleDriveFileId(const QString& url);
    // The address that is fetched: the direct-download form of a share link with an id, else
    // the link unchanged.
    QString directDownloadUrl(const QString& url) const;
    // The file name offered by a "content-disposition" value, or none, reduced to a safe base
    // name (no folders, no "." or "..", no control characters, at most 255 bytes).
    static std::optional<QString> fileNameFromContentDisposition(const QString& value);

    // The target path once the file is downloaded. Fails with "invalid url" (type "error") for a
    // link that is not a Drive link, and before anything is downloaded when the answer names
    // no file.
    QCoro::Task<QString> download(QString url, PathFunction pathFunction);

    // The Drive's web address (scheme and host); a setting, "https://drive.google.com" by default.
    QString driveBaseUrl() const { return m_baseUrl; }
    void setDriveBaseUrl(QString baseUrl);

private:
    GoogleDriveUtils() = default;
    QString driveHost() const;

    QString m_baseUrl = QStringLiteral("https://drive.google.com");
};
