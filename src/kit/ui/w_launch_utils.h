#pragma once

#include "platform/w_url_launcher.h"

#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <optional>

// Opening addresses in other applications and composing mail.
class WLaunchUtils {
public:
    // Fails with "message.cannot_launch_url" (type "error") when nothing opened the address.
    static QCoro::Task<void> launchUrl(QString url, WLaunchMode mode = WLaunchMode::externalApplication);
    static bool canLaunch(const QString& url);
    // A non-browser application first, then any external one; never fails.
    static QCoro::Task<bool> tryLaunchExternalApplication(QString url);
    // A "mailto:" address with the subject and body as its query.
    static QCoro::Task<bool> launchEmail(
        QString address, std::optional<QString> body = std::nullopt, std::optional<QString> subject = std::nullopt);
    // The HTML mail in the composer when there is HTML and a composer takes it, else a plain
    // "mailto:" mail without recipient.
    static QCoro::Task<bool> launchEmailWithHtml(QString body, std::optional<QString> html, QString subject);
    // True when the composer took the mail; false on any failure.
    static QCoro::Task<bool> launchInappEmail(
        std::optional<QString> html, QString subject, QStringList recipients = {});

    // The "mailto:" address launchEmail opens.
    static QUrl mailtoUrl(
        const QString& address, const std::optional<QString>& body, const std::optional<QString>& subject);
};
