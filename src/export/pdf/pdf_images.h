#pragma once

#include "export/pdf/pdf_html_writer.h"
#include "kit/net/http_address_guard.h"
#include "kit/net/w_cancel_token.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

// The pictures of a note, gathered into the render folder before the renderer runs (it reads
// nothing else): addresses beginning with "http" are downloaded through their signed read
// address, past the address guard of outside requests (the app's configured servers allowed),
// each within a deadline and a size cap; local files are copied only from under the app's own
// folders. A picture that cannot be had, or that is no picture, is left out.
class PdfImages {
public:
    // One picture's download, all of it, on the kit's clock.
    static constexpr qint64 kDeadlineMs = 30000;
    static constexpr qsizetype kMaxBytes = 25 * 1024 * 1024;

    static QCoro::Task<QHash<QString, PdfImage>> fetch(QStringList sources, QString folder, WCancelTokenPtr cancel);

    // Whether `path` is a file under the documents or the temporary directory.
    static bool isInAppFolders(const QString& path);

    // Public addresses, and the product server and object store the app is configured with.
    static HttpAddressPolicy addressPolicy();

private:
    // The picture at `file`, renamed to "<stem>.<its format>"; none when it is no picture.
    static std::optional<PdfImage> adopt(const QString& file, const QString& stem);
};
