#include "kit/net/w_tls_trust.h"
#include "kit/w_deployment_settings.h"

#include "stand_in_tls.h"

#include <QFile>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each case starts from the system's authorities only, whatever an earlier test trusted.
class TlsTrust : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = QSslConfiguration::defaultConfiguration();
        QSslConfiguration plain = m_saved;
        plain.setCaCertificates(QSslConfiguration::systemCaCertificates());
        QSslConfiguration::setDefaultConfiguration(plain);
    }
    void TearDown() override { QSslConfiguration::setDefaultConfiguration(m_saved); }

    static WDeploymentSettings deploymentNaming(const QString& path)
    {
        return WDeploymentSettings::fromJson({ { "ca_certificates", path.toStdString() } });
    }
    static QList<QSslError> verifyStandIn()
    {
        // An empty list means the certificate passed, for this host as well as for its chain.
        return QSslCertificate::verify({ testserver::StandInTls::instance().certificate }, QStringLiteral("127.0.0.1"));
    }

    QTemporaryDir m_dir;

private:
    QSslConfiguration m_saved;
};

TEST_F(TlsTrust, ACertificateNamedByTheDeploymentVerifiesOnceAdded)
{
    const QString path = m_dir.filePath(QStringLiteral("ca.pem"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(testserver::StandInTls::instance().certificate.toPem());
    // Closing flushes the text to disk before the loader opens the same path.
    file.close();

    // Without this failure first, the pass after loading would prove nothing.
    EXPECT_FALSE(verifyStandIn().isEmpty());
    EXPECT_EQ(WTlsTrust::addFromDeployment(deploymentNaming(path)), 1);
    EXPECT_TRUE(verifyStandIn().isEmpty());
    // Loading the same deployment again adds no second copy.
    EXPECT_EQ(WTlsTrust::addFromDeployment(deploymentNaming(path)), 0);
}

TEST_F(TlsTrust, NothingNamedMissingOrNotAPemFileAddsNothing)
{
    const QString garbage = m_dir.filePath(QStringLiteral("garbage.pem"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a certificate\n");
    file.close();

    const qsizetype before = QSslConfiguration::defaultConfiguration().caCertificates().size();
    // No path, a path without a file and a file without a certificate each count as zero added,
    // not as an exception.
    for (const QString& path : { QString(), m_dir.filePath(QStringLiteral("missing.pem")), garbage })
        EXPECT_EQ(WTlsTrust::addFromDeployment(deploymentNaming(path)), 0) << path.toStdString();
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().size(), before);
    EXPECT_FALSE(verifyStandIn().isEmpty());
}

} // namespace
