#include "kit/w_path_utils.h"

#include "kit/store/w_storage_utils.h"
#include "kit/w_constants.h"
#include "kit/w_day_utils.h"
#include "kit/w_exception.h"
#include "kit/w_logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>

#include <cerrno>
#include <cstring>
#include <endian.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const WLogger kPathLog(QStringLiteral("PathUtils"));

// The part before the first "?" (a URL's query dropped).
QString withoutQuery(const QString& pathOrUrl)
{
    const qsizetype question = pathOrUrl.indexOf(QLatin1Char('?'));
    return question < 0 ? pathOrUrl : pathOrUrl.left(question);
}

QString lastSegment(const QString& pathOrUrl)
{
    QString path = withoutQuery(pathOrUrl);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The extension of a segment with its dot, as written; empty when the only dot leads the name.
QString dottedExtension(const QString& segment)
{
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? segment.mid(dot) : QString();
}

QString randomLettersAndDigits(int count)
{
    static const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString text;
    for (int i = 0; i < count; ++i)
        text += alphabet[QRandomGenerator::global()->bounded(int(alphabet.size()))];
    return text;
}

// A text whose characters all fit in one byte, read back as UTF-8 when those bytes are UTF-8.
QString repairLatin1(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return text;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(text.toLatin1());
    return decoder.hasError() ? text : decoded;
}

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Decodes percent escapes; the text unchanged when it is not valid percent-encoded UTF-8.
QString percentDecoded(const QString& text)
{
    if (!text.contains(QLatin1Char('%')))
        return text;
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('%')) {
            bytes += QString(text[i]).toUtf8();
            continue;
        }
        if (i + 2 >= text.size())
            return text;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return text;
        bytes += char(high * 16 + low);
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(bytes);
    return decoder.hasError() ? text : decoded;
}

// A file system keeps at most this many bytes of a file name.
constexpr qsizetype kPathMaxNameBytes = 255;

// The longest start of `text` that ends between two user-visible characters and takes at most
// `budget` bytes of UTF-8.
QString pathPrefixWithin(const QString& text, qsizetype budget)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        bytes += text.mid(kept, next - kept).toUtf8().size();
        if (bytes > budget)
            break;
        kept = next;
    }
    return text.left(kept);
}

// Whatever is created in `folder` from now on gets no group or other permissions, whatever the
// umask of the app or of a program it runs writes with: a default ACL of owner rights only. A file
// system without ACLs keeps the umask's modes, inside a folder only the owner can open.
void pathPrivateDefaults(const QByteArray& folder)
{
    struct {
        posix_acl_xattr_header header;
        posix_acl_xattr_entry entries[3];
    } acl {};
    acl.header.a_version = htole32(POSIX_ACL_XATTR_VERSION);
    acl.entries[0] = { htole16(ACL_USER_OBJ), htole16(ACL_READ | ACL_WRITE | ACL_EXECUTE), htole32(ACL_UNDEFINED_ID) };
    acl.entries[1] = { htole16(ACL_GROUP_OBJ), 0, htole32(ACL_UNDEFINED_ID) };
    acl.entries[2] = { htole16(ACL_OTHER), 0, htole32(ACL_UNDEFINED_ID) };
    if (::setxattr(folder.constData(), "system.posix_acl_default", &acl, sizeof acl, 0) != 0)
        WLogger::dev(
            QStringLiteral("no default ACL for the temporary folder: ") + QString::fromLocal8Bit(std::strerror(errno)));
}

bool namesAFolder(const QString& name)
{
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..");
}

} // namespace

WPathUtils::WPathUtils()
{
    setLoginIdSource({});
}

WPathUtils& WPathUtils::instance()
{
    static WPathUtils utils;
    return utils;
}

QCoro::Task<void> WPathUtils::init()
{
    try {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (data.isEmpty())
            throw WException(QStringLiteral("error"), QStringLiteral("no application data location"));
        const QString documents = QDir(data).filePath(QStringLiteral("documents"));
        // Unlike the platform's own, our folders may not exist yet.
        if (!QDir().mkpath(documents))
            throw WException(QStringLiteral("error"), QStringLiteral("cannot create ") + documents);
        m_applicationDirectory = documents;

        // The user's own cache, not the machine's shared temporary folder, where another user
        // could make the folder first or read what is exported.
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (cache.isEmpty())
            throw WException(QStringLiteral("error"), QStringLiteral("no cache location"));
        const QString temporary = QDir(cache).filePath(QStringLiteral("tmp"));
        try {
            preparePrivateFolder(temporary, userId());
            m_temporaryDirectory = temporary;
        } catch (const WException& refused) {
            kPathLog.warning(QStringLiteral("refusing the temporary folder: ") + refused.message);
            QTemporaryDir fresh(QDir(cache).filePath(QStringLiteral("tmp-XXXXXX")));
            if (!fresh.isValid())
                throw WException(
                    QStringLiteral("error"), QStringLiteral("cannot create a temporary folder in ") + cache);
            fresh.setAutoRemove(false);
            // Made by this process just now: its owner is this process's user.
            preparePrivateFolder(fresh.path(), uint(::geteuid()));
            m_temporaryDirectory = fresh.path();
        }
    } catch (const WException& e) {
        WLogger::dev(QStringLiteral("failed to init PathUtils: ") + e.message);
    }
    co_return;
}

WPathUtils::FolderTrust WPathUtils::folderTrust(const QString& folder, uint userId, uint* mode, uint* owner)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return errno == ENOENT ? FolderTrust::missing : FolderTrust::unreadable;
    if (mode)
        *mode = uint(info.st_mode & 07777);
    if (owner)
        *owner = uint(info.st_uid);
    if (!S_ISDIR(info.st_mode))
        return FolderTrust::notAFolder;
    if (info.st_uid != userId)
        return FolderTrust::foreignOwner;
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return FolderTrust::writableByOthers;
    return FolderTrust::trusted;
}

void WPathUtils::preparePrivateFolder(const QString& folder, uint userId)
{
    const QByteArray path = QFile::encodeName(folder);
    auto refuse = [&folder](const QString& why) {
        return WException(QStringLiteral("error"), QStringLiteral("the folder %1 %2").arg(folder, why));
    };
    uint mode = 0;
    uint owner = 0;
    FolderTrust trust = folderTrust(folder, userId, &mode, &owner);
    if (trust == FolderTrust::missing) {
        if (!QDir().mkpath(QFileInfo(folder).absolutePath()) || ::mkdir(path.constData(), 0700) != 0)
            throw refuse(QStringLiteral("cannot be created: ") + QString::fromLocal8Bit(std::strerror(errno)));
        trust = folderTrust(folder, userId, &mode, &owner);
    }
    switch (trust) {
    case FolderTrust::missing:
    case FolderTrust::unreadable:
        throw refuse(QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno)));
    case FolderTrust::notAFolder:
        throw refuse(QStringLiteral("is not a folder (it may be a link)"));
    case FolderTrust::foreignOwner:
        throw refuse(QStringLiteral("belongs to another user (uid %1)").arg(owner));
    case FolderTrust::writableByOthers:
        throw refuse(QStringLiteral("can be changed by other users (mode %1)").arg(mode, 4, 8, QLatin1Char('0')));
    case FolderTrust::trusted:
        break;
    }
    if (mode != 0700 && ::chmod(path.constData(), 0700) != 0)
        throw refuse(QStringLiteral("cannot be made private: ") + QString::fromLocal8Bit(std::strerror(errno)));
    pathPrivateDefaults(path);
}

uint WPathUtils::userId() const
{
    return m_userIdForTesting.value_or(uint(::geteuid()));
}

QString WPathUtils::applicationDirectoryWithUserNamespace() const
{
    QString folder = m_loginId();
    if (folder.size() > 8)
        folder = folder.right(8);
    static const QRegularExpression unsafe(QStringLiteral("[^a-zA-Z0-9]"));
    folder.replace(unsafe, QStringLiteral("_"));
    if (folder.isEmpty())
        return m_applicationDirectory;
    return QDir(m_applicationDirectory).filePath(folder);
}

QString WPathUtils::getTmpFilePath(const QString& extension) const
{
    const QString name = QString::number(WDayUtils::now()) + QLatin1Char('_') + randomLettersAndDigits(6)
        + QLatin1Char('.') + extension;
    return QDir(m_temporaryDirectory).filePath(name);
}

QString WPathUtils::getFileExtension(const QString& pathOrUrl)
{
    return dottedExtension(lastSegment(pathOrUrl)).mid(1).toLower();
}

QString WPathUtils::getFileNameWithoutExtension(const QString& pathOrUrl)
{
    QString segment = lastSegment(pathOrUrl);
    const QString extension = dottedExtension(segment);
    if (!extension.isEmpty())
        segment.remove(extension);
    return segment;
}

QString WPathUtils::getFileName(const QString& pathOrUrl)
{
    return getFileNameWithoutExtension(pathOrUrl) + QLatin1Char('.') + getFileExtension(pathOrUrl);
}

QString WPathUtils::normalizeFileName(const QString& name)
{
    static const QRegularExpression reserved(QStringLiteral(R"([?/:*"<>|])"));
    QString text = name;
    text.replace(reserved, QStringLiteral("_"));
    text.replace(QLatin1String("%2F"), QLatin1String("/"));
    text = percentDecoded(repairLatin1(text));
    // A NUL ends a name at the system's interface: "report\0.pdf" would be created as "report".
    text.replace(QChar(0), QLatin1Char('_'));
    QString result = getFileNameWithoutExtension(text).trimmed();
    const QString extension = getFileExtension(text);
    if (result.isEmpty() && extension.isEmpty())
        return {};
    result = shortenFileName(result + QLatin1Char('.') + extension);
    return namesAFolder(result) ? QString() : result;
}

QString WPathUtils::shortenFileName(const QString& name)
{
    if (name.toUtf8().size() <= kPathMaxNameBytes)
        return name;
    const QString extension = dottedExtension(name);
    const qsizetype budget = kPathMaxNameBytes - extension.toUtf8().size();
    // An extension that leaves no room for a single character is no extension worth keeping.
    if (extension.isEmpty() || budget < 4)
        return pathPrefixWithin(name, kPathMaxNameBytes);
    const QString stem = name.left(name.size() - extension.size());
    return pathPrefixWithin(stem, budget).trimmed() + extension;
}

QString WPathUtils::fileInFolder(const QString& folder, const QString& name)
{
    if (namesAFolder(name) || name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        throw WException(
            QStringLiteral("error"), WConstants::mSysError(), QStringLiteral("invalid file name: ") + name);
    return QDir(folder).filePath(name);
}

void WPathUtils::setLoginIdSource(std::function<QString()> source)
{
    if (source) {
        m_loginId = std::move(source);
        return;
    }
    m_loginId = [] {
        if (!WStorageUtils::isReady())
            return QString();
        return WStorageUtils::getString(QStringLiteral("login_id")).value_or(QString());
    };
}

void WPathUtils::setDirectoriesForTesting(const QString& application, const QString& temporary)
{
    m_applicationDirectory = application;
    m_temporaryDirectory = temporary;
}
