#pragma once

#include "shell/services/account_services.h"

// What the account subsystem gives the shell: the binding page behind the home page's
// account-migration question, the settings windows, the options page, the data-safety consent
// and the Firebase analytics tracker.
class AccountServicesImpl : public AccountServices {
    Q_OBJECT
public:
    bool hasBindAccountPage() const override { return true; }
    QWidget* buildBindAccountPage(std::function<void()> onBound, QWidget* parent) override;

    QCoro::Task<void> showMacSettingsDialog(QWidget* context) override;
    QCoro::Task<void> showAppPreferencePage(QWidget* context) override;
    QCoro::Task<bool> showDataSafetyDialog(QWidget* context) override;
    std::shared_ptr<ITracker> firebaseTracker() override;
    QCoro::Task<void> showOptionsPage(QWidget* context, QList<WOptionItem> options,
        std::function<void(const QString&)> onChanged, QString selectedId, QString title, bool safeArea) override;
};
