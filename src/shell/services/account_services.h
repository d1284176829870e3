#pragma once

#include "shell/services/services.h"

#include <QObject>

#include <qcorotask.h>

class QWidget;

// What the shell uses of the account subsystem. The default settings window is a titled
// placeholder sub page.
class AccountServices : public QObject {
    Q_OBJECT
public:
    // Opens the settings window; completes when it closes.
    virtual QCoro::Task<void> showMacSettingsDialog(QWidget* context);
};

template <> struct ServiceDefault<AccountServices> {
    static std::shared_ptr<AccountServices> makeDefault() { return std::make_shared<AccountServices>(); }
};
