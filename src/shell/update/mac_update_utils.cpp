/*
 * Checks for a newer build and leads the user through the dialog about it. checkOnLaunch() lets
 * its first call through to checkAndPrompt(), which asks MacUpdateApis, filters the answer by
 * download address and skipped build, and shows the dialog; the chosen button then opens the
 * download, stores the skipped build or does nothing. The progress flags are shared by the whole
 * process and have no lock, so the calls belong on one thread.
 */
#include "shell/update/mac_update_utils.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/net/common_apis.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_dialog_look.h"
#include "kit/ui/w_launch_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "shell/update/mac_update_apis.h"

#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QPointer>
#include <QUrl>

namespace {

// launchChecked stays set for the life of the process, apart from resetForTests(). `checking`
// covers a whole run of checkAndPrompt(), including the time its dialog is open, while `showing`
// covers the dialog alone.
struct MacUpdateFlags {
    bool launchChecked = false;
    bool checking = false;
    bool showing = false;
};

MacUpdateFlags& macUpdateFlags()
{
    static MacUpdateFlags flags;
    return flags;
}

// Holds a single build number, so skipping another build overwrites the one before.
const QString kSkippedBuildKey = QStringLiteral("mac_update_skipped_build");

void macUpdateTrack(const char* type, qint64 latestBuild)
{
    spawn(CommonApis::track({ { "page", "mac_update" }, { "type", type }, { "latest_build", latestBuild } }),
        QStringLiteral("MacUpdateUtils.track"));
}

// Opens the download; a failure to open is dropped like every other failure of the check.
QCoro::Task<void> macUpdateOpen(QString url)
{
    try {
        QCoro::Task<void> opening = WLaunchUtils::launchUrl(std::move(url));
        co_await opening;
    } catch (...) { }
}

} // namespace

bool MacUpdateUtils::launchChecked()
{
    return macUpdateFlags().launchChecked;
}
bool MacUpdateUtils::checking()
{
    return macUpdateFlags().checking;
}
bool MacUpdateUtils::showing()
{
    return macUpdateFlags().showing;
}

void MacUpdateUtils::resetForTests()
{
    macUpdateFlags() = {};
}

QCoro::Task<void> MacUpdateUtils::checkOnLaunch(QWidget* context)
{
    if (macUpdateFlags().launchChecked)
        co_return;
    // Set before the first suspension, so a second call made while the check is still running
    // returns at once. It also stays set when the check fails, so this method does not retry
    // within the same process.
    macUpdateFlags().launchChecked = true;
    QCoro::Task<void> checking = checkAndPrompt(context);
    co_await checking;
}

QCoro::Task<void> MacUpdateUtils::checkAndPrompt(QWidget* context)
{
    MacUpdateFlags& flags = macUpdateFlags();
    if (flags.checking || flags.showing)
        co_return;
    // Nothing suspends between the test above and this line, so two calls on one thread cannot
    // both get past it.
    flags.checking = true;
    const QPointer<QWidget> mounted(context);
    try {
        QCoro::Task<std::optional<MacUpdateInfo>> asking = MacUpdateApis::instance().check();
        const std::optional<MacUpdateInfo> info = co_await asking;
        // `mounted` is tested after the answer has arrived, because the widget may have been
        // destroyed during the request. `info` has to be tested before it is dereferenced by the
        // conditions that follow.
        if (mounted && info && info->has_update && hasDownload(*info) && !shouldSkipPrompt(*info)) {
            // The inner catch lets the flag be cleared even when the dialog throws. If it stayed
            // set, later calls in this process would return at the first test.
            flags.showing = true;
            try {
                QCoro::Task<void> dialog = showUpdateDialog(mounted, *info);
                co_await dialog;
            } catch (...) { }
            flags.showing = false;
        }
    } catch (...) {
        // The app goes on; the next launch checks again.
    }
    flags.checking = false;
}

// Judges the trimmed address, and the dialog opens the same trimmed text. An address without a
// host is turned down even when its scheme is https.
bool MacUpdateUtils::hasDownload(const MacUpdateInfo& info)
{
    // Anything else (file:, custom schemes) would hand the server a way to open local things.
    const QUrl url(info.download_url.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool MacUpdateUtils::shouldSkipPrompt(const MacUpdateInfo& info)
{
    if (info.force_update)
        return false;
    // Until the storage is ready no skipped build is known, so the prompt is not suppressed.
    const std::optional<qint64> skipped
        = WStorageUtils::isReady() ? WStorageUtils::getInt(kSkippedBuildKey) : std::nullopt;
    // With build 120 skipped, an announced 119 or 120 stays quiet and 121 prompts again.
    return skipped && *skipped >= info.latest_build;
}

QString MacUpdateUtils::buildDescription(const MacUpdateInfo& info)
{
    QStringList lines { wTr(Msg::macUpdateVersionAvailable, { { QStringLiteral("version"), info.latest_version } }) };
    const QString notes = info.release_notes.value_or(QString()).trimmed();
    if (!notes.isEmpty())
        lines.append(notes);
    lines.append(wTr(Msg::macUpdateInstallHint));
    return lines.join(QStringLiteral("\n\n"));
}

WMacAlertView* MacUpdateUtils::buildUpdateDialog(const MacUpdateInfo& info)
{
    std::vector<WAlertAction> actions;
    if (!info.force_update) {
        actions.push_back({ .label = wTr(Msg::macUpdateLater), .result = QStringLiteral("later") });
        actions.push_back({ .label = wTr(Msg::macUpdateSkipVersion), .result = QStringLiteral("skip") });
    }
    // In a forced dialog this is the only action, so the branch below can pick its button with
    // constLast().
    actions.push_back({ .label = wTr(Msg::commonUpdate), .result = QStringLiteral("update"), .isDefault = true });
    auto* view = new WMacAlertView(
        WMacAlertView::Content {
            .title = wTr(Msg::macUpdateTitle), .message = buildDescription(info), .actions = std::move(actions) },
        WDialogLook::current());
    view->setObjectName(QStringLiteral("MacUpdateDialog"));
    if (info.force_update) {
        // The only way on is the new build: its button opens the download and the dialog stays.
        QAbstractButton* update = view->buttons().constLast();
        // Removes the button's click connections to the view, so that a click no longer closes the
        // dialog through them. It must come before the connect below, which also has the view as
        // its receiver and would be removed with them.
        QObject::disconnect(update, &QAbstractButton::clicked, view, nullptr);
        // The build and the address are copied into the handler, because `info` is a reference
        // that may no longer be valid when the button is clicked.
        QObject::connect(update, &QAbstractButton::clicked, view,
            [latestBuild = info.latest_build, url = info.download_url.trimmed()] {
                macUpdateTrack("force_download", latestBuild);
                spawn(macUpdateOpen(url), QStringLiteral("MacUpdateUtils.download"));
            });
    }
    return view;
}

// `info` is taken by value so that it lives in the coroutine and can still be read after the
// dialog has closed.
QCoro::Task<void> MacUpdateUtils::showUpdateDialog(QWidget* context, MacUpdateInfo info)
{
    WMacAlertView* view = buildUpdateDialog(info);
    QCoro::Task<std::optional<QVariant>> closed = WNavigatorUtils::showDialog(context, view,
        WNavigatorUtils::DialogOptions { .barrierColor = WDialogLook::current().barrier, .barrierDismissible = false });
    const std::optional<QVariant> answer = co_await closed;
    // Closing without an answer gives an empty choice, which ends like "later": nothing is stored
    // or reported, so a later launch can prompt for the same build.
    const QString choice = answer ? answer->toString() : QString();
    if (choice == QLatin1String("update")) {
        macUpdateTrack("optional_download", info.latest_build);
        QCoro::Task<void> opening = macUpdateOpen(info.download_url.trimmed());
        co_await opening;
    } else if (choice == QLatin1String("skip")) {
        QCoro::Task<void> skipping = skipVersion(info.latest_build);
        co_await skipping;
    }
}

QCoro::Task<void> MacUpdateUtils::skipVersion(qint64 build)
{
    // The report follows only once the build is stored. If storing throws, nothing is reported and
    // the exception goes to the caller.
    co_await WStorageUtils::putInt(kSkippedBuildKey, build);
    macUpdateTrack("skip_version", build);
}
