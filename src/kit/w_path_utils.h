#pragma once

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

// The application's documents and temporary directories, and names derived from paths and URLs.
// The temporary directory is this user's own: "tmp" in the user's cache folder, mode 0700, and
// what the app (or a program it runs) creates inside is private too.
class WPathUtils {
public:
    static WPathUtils& instance();

    // Resolves (and creates) both directories; never fails. Until then both are "/". A temporary
    // folder that is not safe to reuse is refused (logged at warning level with the reason) and
    // a new private one made beside it.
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

    // Makes `folder` a private folder of the user `userId`: created with mode 0700 (parents as
    // needed) when absent; an existing one must be a folder, not a link, owned by `userId`, that
    // no one else can write to (its mode is then narrowed to 0700). Files and folders created in
    // it later get no group or other permissions whatever the umask (0600 files, 0700 folders),
    // through a default ACL where the file system keeps one. Throws a WException saying what is
    // wrong otherwise.
    static void preparePrivateFolder(const QString& folder, uint userId);
    // What `folder` is to the user `userId`: trusted when it is a folder (not a link) that user
    // owns and no one else can write to. `mode` and `owner` receive what was found there.
    enum class FolderTrust { trusted, missing, unreadable, notAFolder, foreignOwner, writableByOthers };
    static FolderTrust folderTrust(const QString& folder, uint userId, uint* mode = nullptr, uint* owner = nullptr);
    // The user the app runs as (the effective uid), unless a test says otherwise.
    uint userId() const;
    void setUserIdForTesting(std::optional<uint> userId) { m_userIdForTesting = userId; }

    // Where the stored login id comes from; the preference "login_id" when empty.
    void setLoginIdSource(std::function<QString()> source);
    // Points both directories elsewhere (tests).
    void setDirectoriesForTesting(const QString& application, const QString& temporary);

private:
    WPathUtils();

    QString m_applicationDirectory = QStringLiteral("/");
    QString m_temporaryDirectory = QStringLiteral("/");
    std::function<QString()> m_loginId;
    std::optional<uint> m_userIdForTesting;
};
