/*
 * Mirrors PCM chunks into a file and logs file errors instead of passing them on.
 */
#include "recording/session/pcm_backup_file.h"

#include "kit/w_logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const WLogger& backupLogger()
{
    static const WLogger logger(QStringLiteral("RecordProviderV2"));
    return logger;
}

} // namespace

PcmBackupFile::PcmBackupFile() = default;

// Defined here because unique_ptr needs the complete QFile type to delete it.
PcmBackupFile::~PcmBackupFile() = default;

void PcmBackupFile::open(const QString& path)
{
    close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Becomes the member only once opened, so isOpen() stays false after a failure.
    auto file = std::make_unique<QFile>(path);
    if (file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        m_file = std::move(file);
    else
        backupLogger().error(QStringLiteral("cannot open the backup file: ") + file->errorString());
}

void PcmBackupFile::write(const QByteArray& chunk)
{
    // A short write counts as failed too; the file stays open for the next chunk.
    if (m_file && m_file->write(chunk) != chunk.size())
        backupLogger().error(QStringLiteral("backup write failed: ") + m_file->errorString());
}

void PcmBackupFile::close()
{
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
}
