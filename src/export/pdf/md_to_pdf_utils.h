#pragma once

#include "kit/net/w_cancel_token.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <functional>
#include <optional>

// Markdown and plain-text lines to A4 PDF, and the export flows that hand the file to the share
// sheet. The Markdown goes through the one Markdown converter (MdToHtmlUtils), then PdfHtmlWriter
// and PdfDocument, and is laid out by PdfRenderer; fonts come from PdfFonts.
class MdToPdfUtils {
public:
    // A shared file stays this long after the share sheet has closed.
    static constexpr int kDeleteAfterMs = 5000;

    static MdToPdfUtils& instance();

    // The PDF of the Markdown under a header of title and date (either may be none), with the
    // branding footer on every page when `withWatermark`; `isPrint` leaves more room at the top.
    // Fails with a WException; cancelled when the app's window goes away.
    QCoro::Task<QByteArray> convert(QString markdown, std::optional<QDateTime> createdTime,
        std::optional<QString> title, bool withWatermark, bool isPrint = false);
    // The PDF of groups of plain lines, each group from a new page.
    QCoro::Task<QByteArray> convertPlainText(QList<QStringList> pages, std::optional<QDateTime> createdTime,
        std::optional<QString> title, bool withWatermark);

    // Renders, writes the file `fileName` (cleaned of characters a file name cannot hold) into a
    // folder of its own under the temporary directory's "pdfs", hands it to the share sheet and
    // deletes it 5000 ms (kit clock) after the sheet has closed. Never fails: a failure is one
    // toast.
    QCoro::Task<void> convertAndShare(QString markdown, std::optional<QDateTime> createdTime, QString fileName,
        std::optional<QString> title, bool withWatermark);
    QCoro::Task<void> convertPlainTextAndShare(QList<QStringList> pages, std::optional<QDateTime> createdTime,
        QString fileName, std::optional<QString> title, bool withWatermark);

    // A token cancelled when the app's window goes away or the app quits.
    static WCancelTokenPtr appToken();

private:
    MdToPdfUtils() = default;

    using Generator = std::function<QCoro::Task<QByteArray>(
        std::optional<QString> title, std::optional<QDateTime> createdTime, WCancelTokenPtr cancel)>;
    QCoro::Task<void> exportAndShare(
        std::optional<QDateTime> createdTime, QString fileName, Generator generator, std::optional<QString> title);

    QCoro::Task<QByteArray> renderMarkdown(QString markdown, std::optional<QDateTime> createdTime,
        std::optional<QString> title, bool withWatermark, bool isPrint, WCancelTokenPtr cancel);
    QCoro::Task<QByteArray> renderPlainText(QList<QStringList> pages, std::optional<QDateTime> createdTime,
        std::optional<QString> title, bool withWatermark, WCancelTokenPtr cancel);
};
