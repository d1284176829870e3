#pragma once

#include "data/models/mac_update_info.h"

#include <QString>

#include <qcorotask.h>

class QWidget;
class WMacAlertView;

// The once-per-launch update check and its dialog. The server may force an update; the user may
// skip one build, which stays skipped until a higher build or a forced update is announced.
class MacUpdateUtils {
public:
    // The first call of the process checks; later calls do nothing.
    static QCoro::Task<void> checkOnLaunch(QWidget* context);
    // Asks the server and, for an update worth showing, shows the dialog over `context`'s window;
    // nothing while a check runs or a dialog shows. No failure reaches the caller, and nothing is
    // shown once `context` is gone.
    static QCoro::Task<void> checkAndPrompt(QWidget* context);

    // An update is offered only with a web (http or https) download address.
    static bool hasDownload(const MacUpdateInfo& info);
    // Not for a forced update; otherwise when the skipped build is at least the latest build.
    static bool shouldSkipPrompt(const MacUpdateInfo& info);
    // The version line, the trimmed release notes unless blank, and the install hint, one blank
    // line apart.
    static QString buildDescription(const MacUpdateInfo& info);

    // The in-window alert that no barrier closes. Forced: "common.update" only, which reports and
    // opens the download and leaves the dialog open. Otherwise "later", "skip" and "update"
    // (the default), each closing it with its answer.
    static WMacAlertView* buildUpdateDialog(const MacUpdateInfo& info);
    static QCoro::Task<void> showUpdateDialog(QWidget* context, MacUpdateInfo info);
    // Stores the build as "mac_update_skipped_build" and reports it.
    static QCoro::Task<void> skipVersion(qint64 build);

    static bool launchChecked();
    static bool checking();
    static bool showing();
    static void resetForTests();
};
