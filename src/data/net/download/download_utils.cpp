/*
 * Downloads files and images while showing progress that the user can cancel. Each method with an
 * indicator creates a cancel token and a progress stream: the transfer feeds the stream, and the
 * indicator's cancel callback trips the token, which makes the awaited transfer fail. Parameters
 * are taken by value because a coroutine can outlive its caller's arguments once it suspends.
 */
#include "data/net/download/download_utils.h"

#include "kit/async/spawn.h"
#include "kit/async/w_stream.h"
#include "kit/kit_message_keys.h"
#include "kit/ui/w_loading_dialog.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"

#include <algorithm>
#include <memory>

namespace {

// Whether a loading dialog is still up; shared by the dialog's watcher and the transfer.
struct DialogState {
    // Kept in a shared_ptr, since either the watcher or the transfer may finish last.
    bool open = true;
};

QCoro::Task<void> watchDialog(QCoro::Task<void> dialog, std::shared_ptr<DialogState> state)
{
    try {
        co_await dialog;
    } catch (...) {
        // No dialog could be shown (no navigator): the transfer runs without one.
    }
    // Reached however the dialog ended, so the transfer never tries to close a dialog that is
    // already gone.
    state->open = false;
}

} // namespace

DownloadUtils& DownloadUtils::instance()
{
    static DownloadUtils utils;
    return utils;
}

QCoro::Task<WDownloadResponse> DownloadUtils::download(
    QString url, QString path, WCancelTokenPtr cancelToken, std::function<void(qint64, qint64)> onReceiveProgress)
{
    QCoro::Task<WDownloadResponse> transfer = WFileDownload::toFile(QUrl(url), path,
        WDownloadOptions { .cancelToken = cancelToken, .onReceiveProgress = std::move(onReceiveProgress) });
    WDownloadResponse response = co_await transfer;
    co_return response;
}

QCoro::Task<void> DownloadUtils::downloadFromUrl(QWidget* context, QString path, QString url)
{
    const WCancelTokenPtr token = WCancelToken::create();
    WStream<double> progress;
    auto state = std::make_shared<DialogState>();
    // Becomes null if the widget is destroyed during the transfer, in which case the closing step
    // is skipped.
    QPointer<QWidget> page = context;
    // Spawned, not awaited: awaiting the dialog here would hold back the transfer until the dialog
    // had closed.
    spawn(watchDialog(PageUtilsExtension::showLoadingDialogCancelable(
                          context, [token]() { token->cancel(WException::createCancelException()); }, progress,
                          wTr(Msg::commonDownloadingDots)),
              state),
        QStringLiteral("DownloadUtils.downloadFromUrl"));

    // C++ forbids co_await inside a catch handler, so the error is stored, the dialog is dealt
    // with, and the error is thrown again at the end.
    std::exception_ptr failure;
    try {
        QCoro::Task<WDownloadResponse> transfer = download(url, path, token,
            [progress](qint64 received, qint64 total) mutable { progress.add(double(received) / total); });
        co_await transfer;
    } catch (...) {
        failure = std::current_exception();
    }
    // Yields once before `open` is read, so that a dialog that has just closed can be noted by
    // watchDialog. A stale flag would lead to popping whatever lies beneath it.
    QCoro::Task<void> turn = WUiClock::instance().delay(0);
    co_await turn;
    if (state->open) {
        state->open = false;
        if (page)
            WNavigatorUtils::safePop(page);
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<bool> DownloadUtils::downloadFromUrlWithoutContext(QString path, QString url)
{
    const WCancelTokenPtr token = WCancelToken::create();
    WStream<double> progress;
    QCoro::Task<void> transfer = WLoadingUtils::showAsyncDownloading(
        [this, url, path, token, progress](WAsyncLoadingContextPtr) -> QCoro::Task<void> {
            // Captures are const in a lambda that is not mutable, so a local copy is needed to
            // push values.
            WStream<double> percent = progress;
            QCoro::Task<WDownloadResponse> running
                = download(url, path, token, [percent](qint64 received, qint64 total) mutable {
                      // An unknown or zero total reports nothing, which avoids a division by zero.
                      // The cap turns 150 received of 100 into 1.0 instead of 1.5.
                      if (total > 0)
                          percent.add(std::min(double(received) / double(total), 1.0));
                  });
            co_await running;
        },
        [token]() { token->cancel(WException::createCancelException()); }, progress, wTr(Msg::commonDownloadingDots));
    co_await transfer;
    // False is never returned: a failed or cancelled transfer leaves through an exception at the
    // co_await above.
    co_return true;
}

QCoro::Task<QList<QByteArray>> DownloadUtils::downloadImages(QStringList urls)
{
    WStream<double> progress;
    // The token of the image being fetched; the overlay's cancel reaches it.
    auto current = std::make_shared<WCancelTokenPtr>();
    QCoro::Task<QList<QByteArray>> fetching = WLoadingUtils::showAsyncDownloading(
        [urls, current, progress](WAsyncLoadingContextPtr) -> QCoro::Task<QList<QByteArray>> {
            WStream<double> percent = progress;
            QList<QByteArray> images;
            // Images are fetched one after another, each with a fresh token. An empty list returns
            // an empty result without touching the stream.
            for (qsizetype i = 0; i < urls.size(); ++i) {
                *current = WCancelToken::create();
                // Counts images, not bytes, and is sent before the fetch: with four addresses the
                // first shows 0.25, and the last shows 1.0 while still loading.
                percent.add(double(i + 1) / double(urls.size()));
                QCoro::Task<QByteArray> image
                    = WFileDownload::bytes(QUrl(urls.at(i)), WDownloadOptions { .cancelToken = *current });
                images.append(co_await image);
            }
            co_return images;
        },
        [current]() {
            // The token is null until the loop starts its first image, so a cancel before that
            // does nothing.
            if (*current)
                (*current)->cancel(WException::createCancelException());
        },
        progress, wTr(Msg::commonDownloadingDots));
    QList<QByteArray> images = co_await fetching;
    co_return images;
}
