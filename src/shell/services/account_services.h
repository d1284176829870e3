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

// What the shell uses of the account and settings subsystem. Until it installs its own, the
// settings window is a titled placeholder sub page and the options page shows nothing.
class AccountServices : public QObject {
    Q_OBJECT
public:
    // Opens the settings window; completes when it closes.
    virtual QCoro::Task<void> showMacSettingsDialog(QWidget* context);

    // Whether `context` lies inside the settings window or one of its sub-page windows: pages
    // pushed from there open in a sub-page window above it. None until the settings install.
    virtual bool isInSettingsWindow(const QWidget* context) const
    {
        Q_UNUSED(context);
        return false;
    }
    // Opens `page` in a settings sub-page window; completes with the value the page closes with.
    // Until the settings install, a sub page of the main window.
    virtual QCoro::Task<std::optional<QVariant>> showMacSubPageDialog(
        QWidget* context, QWidget* page, std::optional<QString> name);

    // Opens the app preferences page in the settings' sub-page window; completes when it closes.
    // Nothing until the account subsystem installs its settings.
    virtual QCoro::Task<void> showAppPreferencePage(QWidget* context)
    {
        Q_UNUSED(context);
        co_return;
    }

    // The single-choice options page in the desktop sub-page dialog; completes when it closes.
    virtual QCoro::Task<void> showOptionsPage(QWidget* context, QList<WOptionItem> options,
        std::function<void(const QString&)> onChanged, QString selectedId, QString title, bool safeArea)
    {
        Q_UNUSED(context);
        Q_UNUSED(options);
        Q_UNUSED(onChanged);
        Q_UNUSED(selectedId);
        Q_UNUSED(title);
        Q_UNUSED(safeArea);
        co_return;
    }

    // The AI data-processing consent: true when the user agreed or no consent is needed. The
    // consent dialog comes with the account subsystem; until then nothing needs asking.
    virtual QCoro::Task<bool> showDataSafetyDialog(QWidget* context)
    {
        Q_UNUSED(context);
        co_return true;
    }
    // The app's own review dialog, its answer reported; the shell's (showCustomizeReview in
    // shell/review) unless the account subsystem brings another.
    virtual QCoro::Task<void> showCustomizeReview(QWidget* context);
    // The Firebase analytics tracker; none until the account subsystem installs it.
    virtual std::shared_ptr<ITracker> firebaseTracker() { return nullptr; }
    // Whether a binding page is installed.
    virtual bool hasBindAccountPage() const { return false; }
    // The page that binds a guest's data to an account; `onBound` runs once it is bound. None
    // while no binding page is installed (the migration question is then not asked).
    virtual QWidget* buildBindAccountPage(std::function<void()> onBound, QWidget* parent)
    {
        Q_UNUSED(onBound);
        Q_UNUSED(parent);
        return nullptr;
    }
};

template <> struct ServiceDefault<AccountServices> {
    static std::shared_ptr<AccountServices> makeDefault() { return std::make_shared<AccountServices>(); }
};
