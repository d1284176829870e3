#pragma once

#include "kit/net/w_cancel_token.h"
#include "kit/net/w_file_download.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

// Fetches files from the web under a progress indicator the user can cancel.
class DownloadUtils {
public:
    static DownloadUtils& instance();

    // One transfer streamed to `path` (via "<path>.part", deleted on failure or cancel), with
    // progress as (received, total).
    QCoro::Task<WDownloadResponse> download(QString url, QString path, WCancelTokenPtr cancelToken = {},
        std::function<void(qint64 received, qint64 total)> onReceiveProgress = {});
    // The transfer under the page's cancellable loading dialog; fails with the transfer's error,
    // or the cancellation error when the user cancels.
    QCoro::Task<void> downloadFromUrl(QWidget* context, QString path, QString url);
    // The transfer under the application-wide progress overlay; true once the file is written.
    QCoro::Task<bool> downloadFromUrlWithoutContext(QString path, QString url);
    // The images' bytes in the order of the addresses; the first failure ends it all.
    QCoro::Task<QList<QByteArray>> downloadImages(QStringList urls);

private:
    DownloadUtils() = default;
};
