/*
 * Opens addresses through the platform's URL launcher and HTML mail through its mail composer.
 * launchUrl turns a refusal into an exception, while the other launches report it as false. HTML
 * mail tries the composer first and falls back to launchEmail, which opens the address built by
 * mailtoUrl.
 */
#include "kit/ui/w_launch_utils.h"

#include "kit/kit_message_keys.h"
#include "kit/ui/w_platform_call.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "platform/w_platform_services.h"

namespace {

// Percent-encoded as one URI component: only letters, digits and -_.!~*'() stay as they are.
QByteArray encodeComponent(const QString& text)
{
    // Qt already keeps letters, digits and -._~ as they are, so only the other five are listed. An
    // "&" in a subject becomes "%26" and cannot start a new field.
    return QUrl::toPercentEncoding(text, "!*'()");
}

} // namespace

QCoro::Task<void> WLaunchUtils::launchUrl(QString url, WLaunchMode mode)
{
    QCoro::Task<bool> launching = wPlatformCall(WPlatformServices::urlLauncher()->launch(QUrl(url), mode));
    const bool launched = co_await launching;
    if (!launched)
        throw WException(QStringLiteral("error"), wTr(Msg::messageCannotLaunchUrl));
}

bool WLaunchUtils::canLaunch(const QString& url)
{
    return WPlatformServices::urlLauncher()->canLaunch(QUrl(url));
}

QCoro::Task<bool> WLaunchUtils::tryLaunchExternalApplication(QString url)
{
    // Holding the shared pointer keeps the launcher alive across both awaits.
    const std::shared_ptr<WUrlLauncher> launcher = WPlatformServices::urlLauncher();
    const QUrl uri(url);
    try {
        QCoro::Task<bool> native = launcher->launch(uri, WLaunchMode::externalNonBrowserApplication);
        const bool opened = co_await native;
        if (opened)
            co_return true;
    } catch (...) {
        // The second mode follows only a plain false; an exception ends the attempt.
        co_return false;
    }
    try {
        QCoro::Task<bool> external = launcher->launch(uri, WLaunchMode::externalApplication);
        const bool opened = co_await external;
        co_return opened;
    } catch (...) {
        co_return false;
    }
}

QUrl WLaunchUtils::mailtoUrl(
    const QString& address, const std::optional<QString>& body, const std::optional<QString>& subject)
{
    QList<QByteArray> fields;
    // An empty text counts as absent, so no bare "subject=" is written.
    if (subject && !subject->isEmpty())
        fields << "subject=" + encodeComponent(*subject);
    if (body && !body->isEmpty())
        fields << "body=" + encodeComponent(*body);
    QString recipient = address;
    // An address that already carries the scheme loses its seven characters here, or it would
    // appear twice.
    if (recipient.startsWith(QLatin1String("mailto:")))
        recipient = recipient.mid(7);
    QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(recipient, "@!$&'()*+,;=");
    if (!fields.isEmpty())
        encoded += "?" + fields.join('&');
    // Parsed as already encoded, so the escapes made above keep their meaning.
    return QUrl::fromEncoded(encoded);
}

QCoro::Task<bool> WLaunchUtils::launchEmail(
    QString address, std::optional<QString> body, std::optional<QString> subject)
{
    QCoro::Task<bool> launching = wPlatformCall(
        WPlatformServices::urlLauncher()->launch(mailtoUrl(address, body, subject), WLaunchMode::platformDefault));
    const bool launched = co_await launching;
    co_return launched;
}

QCoro::Task<bool> WLaunchUtils::launchEmailWithHtml(QString body, std::optional<QString> html, QString subject)
{
    if (html && !html->isEmpty()) {
        QCoro::Task<bool> composing = launchInappEmail(html, subject);
        const bool composed = co_await composing;
        if (composed)
            co_return true;
    }
    // The plain text is sent here, not the HTML.
    QCoro::Task<bool> plain = launchEmail(QString(), body, subject);
    const bool launched = co_await plain;
    co_return launched;
}

QCoro::Task<bool> WLaunchUtils::launchInappEmail(std::optional<QString> html, QString subject, QStringList recipients)
{
    try {
        QCoro::Task<void> composing = WPlatformServices::mailComposer()->compose(WMail {
            .subject = subject,
            .recipients = recipients,
            .body = html.value_or(QString()),
            .isHtml = true,
        });
        co_await composing;
        // The composer returns no value, so finishing without an exception is what counts as
        // success.
        co_return true;
    } catch (...) {
        co_return false;
    }
}
