#pragma once

#include "kit/net/w_cancel_token.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcorotask.h>

#include <functional>
#include <optional>

// An answer's status and headers; header names in lower case, each with its values in order.
struct WDownloadResponse {
    int statusCode = 0;
    QMap<QString, QStringList> headers {};
    qint64 received = 0;
};

struct WDownloadOptions {
    // Longest pause, once the request is out, until the answer starts and between its parts.
    std::optional<int> receiveTimeoutMs {};
    WCancelTokenPtr cancelToken {};
    // Bytes received and the total the server announced (-1 when it announced none).
    std::function<void(qint64 received, qint64 total)> onReceiveProgress {};
};

// File transfers on the kit's network manager, for the download helpers of the kit and the app.
// Failures are thrown as the HTTP client raises them (WHttpFailure); a cancel by a token with a
// reason throws the reason.
class WFileDownload {
public:
    // Streams the answer to "<savePath>.part" and renames it to `savePath` (replacing what was
    // there) once complete, so a file at `savePath` is never a partial one; the partial file is
    // deleted on any failure or cancel.
    static QCoro::Task<WDownloadResponse> toFile(QUrl url, QString savePath, WDownloadOptions options = {});
    // The answer's body in memory.
    static QCoro::Task<QByteArray> bytes(QUrl url, WDownloadOptions options = {});
    // A HEAD request: the status and headers only.
    static QCoro::Task<WDownloadResponse> head(QUrl url, WDownloadOptions options = {});

    static QString partialPath(const QString& savePath) { return savePath + QStringLiteral(".part"); }
};
