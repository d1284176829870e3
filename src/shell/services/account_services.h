#pragma once

#include "kit/models/w_option_item.h"
#include "shell/services/services.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class ITracker;
class QWidget;

// What the shell uses of the account and settings subsystem.
class AccountServices : public QObject {
    Q_OBJECT
public:
    // Opens the settings window; completes when it closes.
    virtual QCoro::Task<void> showMacSettingsDialog(QWidget* context) = 0;

    // Opens the app preferences page in the settings' sub-page window; completes when it closes.
    virtual QCoro::Task<void> showAppPreferencePage(QWidget* context) = 0;

    // The single-choice options page in the desktop sub-page dialog; completes when it closes.
    virtual QCoro::Task<void> showOptionsPage(QWidget* context, QList<WOptionItem> options,
        std::function<void(const QString&)> onChanged, QString selectedId, QString title, bool safeArea) = 0;

    // The AI data-processing consent: true when the user agreed or no consent is needed.
    virtual QCoro::Task<bool> showDataSafetyDialog(QWidget* context) = 0;
    // The app's own review dialog, its answer reported; the shell's (showCustomizeReview in
    // shell/review) unless the account subsystem brings another.
    virtual QCoro::Task<void> showCustomizeReview(QWidget* context);
    // The Firebase analytics tracker.
    virtual std::shared_ptr<ITracker> firebaseTracker() = 0;
    // Whether a binding page is installed.
    virtual bool hasBindAccountPage() const = 0;
    // The page that binds a guest's data to an account; `onBound` runs once it is bound. None
    // while no binding page is installed (the migration question is then not asked).
    virtual QWidget* buildBindAccountPage(std::function<void()> onBound, QWidget* parent) = 0;
};

