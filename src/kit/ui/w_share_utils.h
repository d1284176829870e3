#pragma once

#include "kit/ui/w_ui_clock.h"
#include "platform/w_share_sheet.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcorotask.h>

#include <optional>

// The system share sheet for files and text. A call made while another share is being prepared
// or shown answers none and shows nothing, so a double click opens one sheet.
class WShareUtils {
public:
    static constexpr int kShareGuardMs = 2000;
    static constexpr int kRemoteGuardMs = 15000;
    static constexpr int kDownloadedFileLifeMs = 400;

    static WShareUtils& instance();

    QCoro::Task<std::optional<WShareResult>> shareFile(QString path, std::optional<QString> subject = std::nullopt);
    QCoro::Task<std::optional<WShareResult>> shareFiles(
        QStringList paths, bool showLoading, std::optional<QString> subject = std::nullopt);
    QCoro::Task<std::optional<WShareResult>> shareText(QString text, std::optional<QString> subject = std::nullopt);
    // Items are local paths or addresses starting with "http"; addresses are downloaded into a
    // folder of their own under the temporary folder first (one that fails is skipped), named after
    // `subject` when given, and deleted after the sheet answered.
    QCoro::Task<std::optional<WShareResult>> shareFilesMayContainsNetworkFile(
        QStringList items, bool showLoading = true, std::optional<QString> subject = std::nullopt);
    // Copies the address with the standard toast; false when the text is no URI.
    QCoro::Task<bool> shareUrl(QString url);
    QCoro::Task<bool> shareUri(QUrl uri);

    // The window rectangle the sheet is anchored to.
    static QRect shareAnchor(const QSize& window, bool tablet);
    // The name of a downloaded share file: `subject` (the n-th of a share adds " (n)") + "." + the
    // address's extension, so a saved copy is named after what it shows; without a subject "File_" +
    // hash of the address + "." + its extension.
    static QString temporaryNameFor(const QString& url, const QString& subject = {}, int index = 0);

    bool isSharing() const { return m_sharing; }
    bool isSharingRemote() const { return m_sharingRemote; }
    // Tests: both flags clear.
    void resetForTesting();

private:
    WShareUtils() = default;
    QCoro::Task<std::optional<WShareResult>> guardedShare(
        QStringList files, std::optional<QString> text, bool showLoading, std::optional<QString> subject);

    bool m_sharing = false;
    bool m_sharingRemote = false;
    WUiTimer m_shareTimer;
    WUiTimer m_remoteTimer;
};
