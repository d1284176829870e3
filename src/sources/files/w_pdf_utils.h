#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <optional>

// Reading PDF documents (text with poppler, through its module; validity, page count and cover
// with QtPdf) and writing a list of images as a PDF document. Failures are WExceptions of type
// "error".
class WPdfUtils {
public:
    static WPdfUtils& instance();

    // One text: the pages' texts in order, joined by "\n".
    QCoro::Task<QStringList> readPdf(QString path);
    QCoro::Task<QString> readPdfText(QString path);
    // At most `maxLength` characters; pages are read until that many are collected, and a page
    // whose text cannot be read is skipped.
    QCoro::Task<QString> readPdfTextWithMaxLength(QString path, qsizetype maxLength);
    // Never fails.
    QCoro::Task<bool> isPasswordProtected(QString path);
    // False only for a file the renderer finds not to be a PDF; never fails.
    QCoro::Task<bool> isValidPdf(QString path);
    // None when the document cannot be opened; never fails.
    QCoro::Task<std::optional<qint64>> getPageCount(QString path);
    // The first page as PNG bytes, 500 pixels wide.
    QCoro::Task<QByteArray> getCover(QString path);
    // One page per image, each page as large in points as the first image is in pixels (1376 × 768
    // when it cannot be decoded), the image centred and fitted. Replaces any file at `path`.
    QCoro::Task<QString> exportImagesToPdf(QList<QByteArray> images, QString path);

private:
    WPdfUtils();
};
