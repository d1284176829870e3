/*
 * Reads the PEM certificates at the path a deployment setting names and adds the ones not yet
 * known to the process-wide default TLS configuration.
 */
#include "kit/net/w_tls_trust.h"

#include "kit/w_deployment_settings.h"
#include "kit/w_logger.h"

#include <QSslCertificate>
#include <QSslConfiguration>

int WTlsTrust::addFromDeployment(const WDeploymentSettings& settings)
{
    const QString path = settings.text("ca_certificates");
    if (path.isEmpty())
        return 0;
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certificates.isEmpty()) {
        WLogger(QStringLiteral("WTlsTrust")).warning(QStringLiteral("no certificate in ") + path);
        return 0;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    int added = 0;
    const QList<QSslCertificate> known = configuration.caCertificates();
    for (const QSslCertificate& certificate : certificates) {
        // Certificates compare by content, so a second call with the same file finds them all
        // known and returns 0.
        if (known.contains(certificate))
            continue;
        configuration.addCaCertificate(certificate);
        ++added;
    }
    // The configuration was changed as a copy, so the additions take effect only once it is set
    // back.
    QSslConfiguration::setDefaultConfiguration(configuration);
    return added;
}
