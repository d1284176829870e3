#pragma once

#include "shell/services/account_services.h"

// What the account subsystem gives the shell: the binding page behind the home page's
// account-migration question.
class AccountServicesImpl : public AccountServices {
    Q_OBJECT
public:
    bool hasBindAccountPage() const override { return true; }
    QWidget* buildBindAccountPage(std::function<void()> onBound, QWidget* parent) override;
};
