#pragma once

#include "shell/startup/connectivity.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>

// The root view: starts the work that needs the state holders (profile refresh, configuration
// fetch and its repair when the network returns, first-launch record, deep links, the loading
// overlay's style) and shows the home page when a login id is stored, else the sign-in page.
class App : public QWidget {
    Q_OBJECT
public:
    // What later subsystems plug in; an empty hook does nothing.
    struct Hooks {
        std::function<void()> updateConversionValue;        // first launch, "enabled_skan"
        std::function<QCoro::Task<void>()> initDeeplink;    // the launch link, then later links
        std::function<void(bool light)> styleLoadingOverlay; // once per launch
    };
    static Hooks& hooks();

    struct Timings {
        int configRefreshDelayMs = 2000;
        int themeStyleDelayMs = 600;
    };
    static void setTimingsForTests(Timings timings);

    explicit App(QWidget* parent = nullptr);
    ~App() override;

    const QString& subscriberId() const { return m_subscriberId; }

private:
    void initEvents();
    QCoro::Task<void> initUser();
    QCoro::Task<void> initConfig();
    void registerConnectivityListener();
    QCoro::Task<void> refreshConfigOnConnectivity();
    QCoro::Task<void> initFirstInstall();
    QCoro::Task<void> initDeeplink();
    void initTheme();

    QString m_subscriberId;
    std::unique_ptr<ConnectivitySource> m_connectivity;
};
