/*
 * Hands files and text to the platform's share sheet and reports what became of them. File and
 * text shares meet in guardedShare(), which lets one run at a time and manages the loading
 * indicator around showSheet(). Lists with network addresses are first downloaded into a temporary
 * folder under a guard of their own, then go through shareFiles(), and the folder is removed after
 * a delay. Both guards also have timers that free them if a share hangs. An empty optional means a
 * guard turned the call away; addresses shared through shareUrl() and shareUri() are copied
 * instead.
 */
#include "kit/ui/w_share_utils.h"

#include "kit/kit_message_keys.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_gallery_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_platform_call.h"
#include "kit/w_device_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_path_utils.h"
#include "kit/w_string_utils.h"
#include "platform/w_platform_services.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

// Counts the first try as well, so a refused anchor leads to one repeat.
constexpr int kShareAttempts = 2;

QWidget* shareWindow()
{
    if (WNavigator* navigator = WNavigator::rootNavigator())
        return navigator->window();
    return QApplication::activeWindow();
}

QCoro::Task<WShareResult> showSheet(QStringList files, std::optional<QString> text, std::optional<QString> subject)
{
    QWidget* window = shareWindow();
    const QRect anchor = window ? WShareUtils::shareAnchor(window->size(), WDeviceUtils::isTablet()) : QRect();
    const WShareRequest request {
        .files = files,
        .text = text,
        .subject = subject,
        .anchor = anchor,
        .window = window,
        .labels = WShareLabels {
            .title = wTr(Msg::commonShare),
            .save = wTr(Msg::commonSave),
            .copy = wTr(Msg::commonCopy),
            .cancel = wTr(Msg::commonCancel),
        },
    };
    const std::shared_ptr<WShareSheet> sheet = WPlatformServices::shareSheet();
    for (int attempt = 1;; ++attempt) {
        try {
            QCoro::Task<WShareResult> sharing = wPlatformCall(sheet->share(request));
            WShareResult result = co_await sharing;
            co_return result;
        } catch (const WPlatformFailure& failure) {
            // A sheet refused for its anchor is tried again with the same content.
            const bool anchorRefused = failure.message.contains(QLatin1String("sharePositionOrigin"));
            // Other failures leave at once, and so does a second anchor refusal, which keeps the
            // endless-looking loop finite.
            if (!anchorRefused || attempt >= kShareAttempts)
                throw;
        }
    }
}

} // namespace

WShareUtils& WShareUtils::instance()
{
    static WShareUtils utils;
    return utils;
}

void WShareUtils::resetForTesting()
{
    // The timers go first, so that no old one fires later and clears a flag set by a new share.
    m_shareTimer.cancel();
    m_remoteTimer.cancel();
    m_sharing = false;
    m_sharingRemote = false;
}

QRect WShareUtils::shareAnchor(const QSize& window, bool tablet)
{
    // The two-point constructor includes both corners, so this is a small but valid 2 by 2
    // rectangle rather than an empty one.
    if (!tablet)
        return QRect(QPoint(0, 0), QPoint(1, 1));
    // A tablet gets an area in the lower middle: a 1000 by 800 window gives corners (300, 480) and
    // (700, 800).
    const int left = int(window.width() * 0.3);
    const int top = int(window.height() * 0.6);
    const int right = int(window.width() * 0.7);
    return QRect(QPoint(left, top), QPoint(right, window.height()));
}

QString WShareUtils::temporaryNameFor(const QString& url, const QString& subject, int index)
{
    const QString extension = QStringLiteral(".") + WPathUtils::getFileExtension(url);
    QString base = subject.trimmed();
    // The first file keeps the plain subject and later ones are numbered from 2: "Trip" gives
    // "Trip" at index 0 and "Trip (2)" at index 1, each followed by the extension.
    if (index > 0 && !base.isEmpty())
        base += QStringLiteral(" (%1)").arg(index + 1);
    // A subject of only reserved characters names nothing: the address's hash then does.
    const QString named = base.isEmpty() ? QString() : WPathUtils::normalizeFileName(base + extension);
    return named.isEmpty() ? QStringLiteral("File_") + WStringUtils::hash(url) + extension : named;
}

QCoro::Task<std::optional<WShareResult>> WShareUtils::guardedShare(
    QStringList files, std::optional<QString> text, bool showLoading, std::optional<QString> subject)
{
    if (m_sharing)
        co_return std::nullopt;
    m_sharing = true;
    if (showLoading)
        WLoadingUtils::showLoading(true);
    // A sheet left open blocks the next share for this long at most.
    m_shareTimer = WUiClock::instance().singleShot(kShareGuardMs, nullptr, [this]() { m_sharing = false; });
    std::optional<WShareResult> result;
    std::exception_ptr failure;
    try {
        // The sheet is up once its call waits for the answer: the indicator covered the wait for
        // it and goes now, so that no spinner stays behind the sheet and the dialogs it opens.
        QCoro::Task<WShareResult> sharing = showSheet(files, text, subject);
        // A QCoro task starts running when it is created, so showSheet() has already made its
        // share call by this line. Dismissing only after the await would leave the indicator up
        // until the user answers.
        if (showLoading)
            WLoadingUtils::dismiss();
        result = co_await sharing;
    } catch (...) {
        // The exception is held back so that success and failure share the clean-up below, then it
        // is thrown on to the caller.
        failure = std::current_exception();
    }
    m_shareTimer.cancel();
    if (showLoading)
        WLoadingUtils::dismiss();
    m_sharing = false;
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<std::optional<WShareResult>> WShareUtils::shareFile(QString path, std::optional<QString> subject)
{
    return shareFiles({ path }, true, std::move(subject));
}

QCoro::Task<std::optional<WShareResult>> WShareUtils::shareFiles(
    QStringList paths, bool showLoading, std::optional<QString> subject)
{
    QCoro::Task<std::optional<WShareResult>> sharing
        = guardedShare(std::move(paths), std::nullopt, showLoading, std::move(subject));
    // An empty result means another share held the guard; it gets no message, and neither does an
    // outcome other than the two saving cases.
    std::optional<WShareResult> result = co_await std::move(sharing);
    // A copy saved into a folder ends with where it went.
    if (result && result->raw == QLatin1String("save") && !result->savedTo.isEmpty())
        WLoadingUtils::showSuccess(wTr(Msg::commonSavedTo, { { QStringLiteral("path"), result->savedTo } }));
    else if (result && result->raw == QLatin1String("save_failed"))
        WLoadingUtils::showError(wTr(Msg::commonSaveFailed));
    co_return result;
}

QCoro::Task<std::optional<WShareResult>> WShareUtils::shareText(QString text, std::optional<QString> subject)
{
    return guardedShare({}, std::move(text), true, std::move(subject));
}

QCoro::Task<std::optional<WShareResult>> WShareUtils::shareFilesMayContainsNetworkFile(
    QStringList items, bool showLoading, std::optional<QString> subject)
{
    if (m_sharingRemote)
        co_return std::nullopt;
    m_remoteTimer = WUiClock::instance().singleShot(kRemoteGuardMs, nullptr, [this]() { m_sharingRemote = false; });
    QStringList kept;
    // A folder of its own: files named after the subject never meet another share's.
    std::unique_ptr<QTemporaryDir> folder;
    try {
        const QDir temporary(WPathUtils::instance().temporaryDirectoryPath());
        folder = std::make_unique<QTemporaryDir>(temporary.filePath(QStringLiteral("share_XXXXXX")));
        if (!folder->isValid())
            throw WException(QStringLiteral("error"), folder->errorString());
        if (showLoading)
            WLoadingUtils::showLoading(true);
        // Nothing is awaited between the check at the top and this line, so a second call cannot
        // slip in before the flag is set.
        m_sharingRemote = true;
        int downloads = 0;
        for (const QString& item : std::as_const(items)) {
            // Anything that does not begin with "http" is taken as a local path and kept
            // unchanged, in its place in the list.
            if (!item.startsWith(QLatin1String("http"))) {
                kept << item;
                continue;
            }
            // The counter moves on for network items only, and also when a download fails. With
            // subject "Trip", a failed first address leaves the second as "Trip (2)".
            const QString path
                = QDir(folder->path()).filePath(temporaryNameFor(item, subject.value_or(QString()), downloads++));
            // Each item has its own token, so cancelling one download does not cancel the token of
            // the next.
            const WCancelTokenPtr token = WCancelToken::create();
            try {
                QCoro::Task<void> fetching = WLoadingUtils::showAsyncLoadingWithDelay(
                    [item, path, token](WAsyncLoadingContextPtr) { return WGalleryUtils::download(item, path, token); },
                    [token]() { token->cancel(WException::createCancelException()); });
                co_await fetching;
                kept << path;
            } catch (...) {
                // One address that cannot be fetched is left out.
            }
        }
    } catch (...) {
        // This path covers a folder that could not be made. The folder object cleans up after
        // itself as the exception leaves the function.
        m_remoteTimer.cancel();
        m_sharingRemote = false;
        if (showLoading)
            WLoadingUtils::dismiss();
        throw;
    }
    m_remoteTimer.cancel();
    m_sharingRemote = false;
    // Reached when the list was empty or when no download succeeded and there was no local file.
    if (kept.isEmpty()) {
        if (showLoading)
            WLoadingUtils::dismiss();
        throw WException(QStringLiteral("error"), wTr(Msg::commonNothingToShare));
    }
    std::optional<WShareResult> result;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<WShareResult>> sharing = shareFiles(kept, showLoading, subject);
        result = co_await sharing;
    } catch (...) {
        // C++ does not allow co_await inside a handler, and the delay below has to run after a
        // failure too, so the exception is stored until then.
        failure = std::current_exception();
    }
    // The receiving application may still be reading the files after the sheet has answered. The
    // caller therefore gets its result only once this delay is over.
    QCoro::Task<void> pause = WUiClock::instance().delay(kDownloadedFileLifeMs);
    co_await pause;
    // Destroying the QTemporaryDir deletes the folder and the downloads in it; local files from
    // the list lie elsewhere and stay.
    folder.reset();
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<bool> WShareUtils::shareUrl(QString url)
{
    const QUrl uri(url, QUrl::StrictMode);
    // Strict parsing rejects a malformed address instead of repairing it, and nothing is copied
    // then.
    if (!uri.isValid())
        co_return false;
    QCoro::Task<bool> sharing = shareUri(uri);
    const bool shared = co_await sharing;
    co_return shared;
}

QCoro::Task<bool> WShareUtils::shareUri(QUrl uri)
{
    QCoro::Task<void> copying = WCoreUtils::copy(uri.toString());
    co_await copying;
    // No share sheet is involved, so true means that the copy finished; a failure arrives as an
    // exception.
    co_return true;
}
