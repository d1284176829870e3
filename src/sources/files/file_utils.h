#pragma once

#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <optional>

// The file kinds the app accepts, date-based file names and the file-open panel (through the
// platform media picker), with a PDF variant that checks validity, size and page count.
class FileUtils {
public:
    static FileUtils& instance();

    // Lower-case extensions without dots.
    static const QStringList& textExtensions();
    static const QStringList& pdfExtensions();
    static const QStringList& imageExtensions();
    static const QStringList& audioExtensions();
    static const QStringList& videoExtensions();

    static bool isTxt(const QString& path);
    static bool isPDF(const QString& path);
    static bool isImage(const QString& path);
    static bool isAudio(const QString& path);
    static bool isVideo(const QString& path);

    // "2024-05-01T10-20-30.m4a" from the local time, for "m4a" or ".m4a".
    static QString getDateFileName(const QString& extension);

    // The one file the user chose; nothing chosen fails with "common.not_file_selected".
    QCoro::Task<QString> pickFile(QStringList extensions);
    // A chosen PDF that the renderer opens, of at most `maxSizeInKb` KiB and, with `page`, of at
    // most `page` pages (a document whose pages cannot be counted passes).
    QCoro::Task<QString> pickPDF(qint64 maxSizeInKb, std::optional<qint64> page = std::nullopt);

private:
    FileUtils() = default;
};
