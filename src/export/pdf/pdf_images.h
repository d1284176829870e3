#pragma once

#include "export/pdf/pdf_html_writer.h"
#include "kit/net/w_cancel_token.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

// The pictures of a note, gathered into the render folder before the renderer runs (it reads
// nothing else): addresses beginning with "http" are downloaded through their signed read
// address, local files are copied only from under the app's own folders. A picture that cannot
// be had, or that is no picture, is left out.
class PdfImages {
public:
    // Connect, send and receive each have this long.
    static constexpr int kTimeoutMs = 12000;

    static QCoro::Task<QHash<QString, PdfImage>> fetch(QStringList sources, QString folder, WCancelTokenPtr cancel);

    // Whether `path` is a file under the documents or the temporary directory.
    static bool isInAppFolders(const QString& path);

private:
    // The picture at `file`, renamed to "<stem>.<its format>"; none when it is no picture.
    static std::optional<PdfImage> adopt(const QString& file, const QString& stem);
};
