#pragma once

#include "shell/startup/connectivity.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <memory>

// The root view: starts the work that needs the state holders (profile refresh, configuration
// fetch and, when it failed, its repair when the network returns, first-launch record, the
// loading overlay's style) and shows the home page when a login id is stored, else the sign-in
// page.
class App : public QWidget {
    Q_OBJECT
public:
    struct Timings {
        int configRefreshDelayMs = 2000;
        int themeStyleDelayMs = 600;
    };
    static void setTimingsForTests(Timings timings);

    explicit App(QWidget* parent = nullptr);
    ~App() override;

    const QString& subscriberId() const { return m_subscriberId; }

    // The install report on the host channel "wSkan"; its failure (no plug-in answers here) is
    // dropped.
    static QCoro::Task<void> reportInstall();

private:
    void initEvents();
    QCoro::Task<void> initUser();
    QCoro::Task<void> initConfig();
    void registerConnectivityListener();
    QCoro::Task<void> refreshConfigOnConnectivity();
    // Records that the app has launched; on the first launch reports the install ("enabled_skan").
    QCoro::Task<void> initFirstInstall();
    // The launch link, then every later one, to the deep-link handler.
    void initDeeplink();
    void initTheme();

    QString m_subscriberId;
    std::unique_ptr<ConnectivitySource> m_connectivity;
};
