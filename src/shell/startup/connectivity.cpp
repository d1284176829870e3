/*
 * Turns Qt's reachability states into one boolean signal, from the platform or from a factory set
 * by tests, which takes precedence.
 */
#include "shell/startup/connectivity.h"

#include "kit/w_logger.h"

#include <QNetworkInformation>

namespace {

std::function<std::unique_ptr<ConnectivitySource>()>& testFactory()
{
    static std::function<std::unique_ptr<ConnectivitySource>()> factory;
    return factory;
}

class PlatformConnectivity : public ConnectivitySource {
public:
    PlatformConnectivity()
    {
        // Qt has no instance to connect to until a backend is loaded; without one the source still
        // exists but never emits.
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
            WLogger(QStringLiteral("Connectivity")).warning(QStringLiteral("no reachability backend"));
            return;
        }
        connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                // Everything except Disconnected counts as reachable, so Unknown, Local and Site
                // emit true as well.
                emit changed(reachability != QNetworkInformation::Reachability::Disconnected);
            });
    }
};

} // namespace

std::unique_ptr<ConnectivitySource> ConnectivitySource::createDefault()
{
    if (testFactory())
        return testFactory()();
    return std::make_unique<PlatformConnectivity>();
}

void ConnectivitySource::setFactoryForTests(std::function<std::unique_ptr<ConnectivitySource>()> factory)
{
    testFactory() = std::move(factory);
}
