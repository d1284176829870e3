#pragma once

#include <QString>

#include <qcorotask.h>

#include <functional>

// The application's documents and temporary directories, and names derived from paths and URLs.
class WPathUtils {
public:
    static WPathUtils& instance();

    // Resolves (and creates) both directories; never fails. Until then both are "/".
    QCoro::Task<void> init();

    QString applicationDirectoryPath() const { return m_applicationDirectory; }
    QString temporaryDirectoryPath() const { return m_temporaryDirectory; }
    // The documents directory joined with a folder named after the stored login id (not created).
    QString applicationDirectoryWithUserNamespace() const;
    // A new path in the temporary directory: "<now ms>_<6 letters or digits>.<extension>".
    QString getTmpFilePath(const QString& extension) const;

    // Lower-case extension of the last segment, query dropped ("mp3" for ".../a.MP3?x=y.z").
    static QString getFileExtension(const QString& pathOrUrl);
    // The last segment without any occurrence of its extension.
    static QString getFileNameWithoutExtension(const QString& pathOrUrl);
    static QString getFileName(const QString& pathOrUrl);
    // Cleans a file name that came from outside. Only the last segment survives; a result that
    // would name a folder instead of a file ("", ".", "..") is refused as the empty text.
    // A NUL becomes "_", and a name too long for the file system is shortened.
    static QString normalizeFileName(const QString& name);
    // The name cut to at most 255 bytes of UTF-8 between two user-visible characters, its
    // extension kept; a name that fits is returned as it is.
    static QString shortenFileName(const QString& name);
    // `folder` joined with an outside file name, which must stay inside the folder: throws a
    // WException for an empty name, ".", ".." or a name holding a separator.
    static QString fileInFolder(const QString& folder, const QString& name);

    // Where the stored login id comes from; the preference "login_id" when empty.
    void setLoginIdSource(std::function<QString()> source);
    // Points both directories elsewhere (tests).
    void setDirectoriesForTesting(const QString& application, const QString& temporary);

private:
    WPathUtils();

    QString m_applicationDirectory = QStringLiteral("/");
    QString m_temporaryDirectory = QStringLiteral("/");
    std::function<QString()> m_loginId;
};
