#pragma once

#include <QObject>

#include <functional>
#include <memory>

// Network reachability changes; "none" is reported as false.
class ConnectivitySource : public QObject {
    Q_OBJECT
public:
    // The platform's reachability (QNetworkInformation) when a backend is available.
    static std::unique_ptr<ConnectivitySource> createDefault();
    // Tests replace what createDefault returns.
    static void setFactoryForTests(std::function<std::unique_ptr<ConnectivitySource>()> factory);

signals:
    void changed(bool reachable);
};
