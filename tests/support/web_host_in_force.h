#pragma once

#include "data/config/config_provider_extension.h"
#include "data/config/deployment_settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

namespace testsupport {

// While alive, the deployment in force is read from a deployment file whose "web_host" is
// `webHost`, as the app reads the one named by OSTREL_DEPLOYMENT.
class WebHostInForce {
public:
    explicit WebHostInForce(const QString& webHost)
    {
        const QString path = m_dir.filePath(QStringLiteral("deployment.json"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(
                QByteArray::fromStdString(nlohmann::ordered_json { { "web_host", webHost.toStdString() } }.dump()));
        file.close();
        m_settings = DeploymentSettings::fromFile(path);
        m_saved = ConfigEnvironment::global().deployment;
        ConfigEnvironment::global().deployment = &m_settings;
    }
    ~WebHostInForce() { ConfigEnvironment::global().deployment = m_saved; }
    WebHostInForce(const WebHostInForce&) = delete;
    WebHostInForce& operator=(const WebHostInForce&) = delete;

    const DeploymentSettings& settings() const { return m_settings; }

private:
    QTemporaryDir m_dir;
    DeploymentSettings m_settings;
    const DeploymentSettings* m_saved = nullptr;
};

} // namespace testsupport
