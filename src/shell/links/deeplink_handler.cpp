/*
 * Sorts each link that reaches the app by its text and scheme and sends it on to the share
 * handler, the web link steps, the attribution report, the recording services or the home page.
 * Links enter through listen() or handle(), which throttles them and starts handleNow() as a
 * coroutine of its own. Files take a separate path: shareFiles() gathers them until a taker is
 * set, then passes them all to MyShareHandler. The opened links, the taker and the waiting files
 * live in the one process-wide instance, so what they hold lasts until the app ends.
 */
#include "shell/links/deeplink_handler.h"

#include "data/cache/user_defaults_utils.h"
#include "data/config/config_provider_extension.h"
#include "data/net/rest/zub_track_apis.h"
#include "kit/app_config.h"
#include "kit/async/spawn.h"
#include "kit/config/w_config_provider.h"
#include "kit/links/w_app_links.h"
#include "kit/net/common_apis.h"
#include "kit/ui/w_launch_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_debounce_and_threshold_utils.h"
#include "kit/w_device_utils.h"
#include "kit/w_json.h"
#include "shell/links/my_share_handler.h"
#include "shell/services/recording_services.h"
#include "shell/w_event_emitter_extension.h"

#include <QUrlQuery>

#include <chrono>
#include <utility>

namespace {

using Json = nlohmann::ordered_json;

const QString kLinkPrefix = QStringLiteral("pvn");

// Without device data the answer is a JSON null, so the "device_code" key is still present in the
// reports that use it.
Json linkDeviceCode()
{
    const auto& device = WDeviceUtils::deviceData();
    return device ? Json(device->deviceCode.toStdString()) : Json(nullptr);
}

} // namespace

DeeplinkHandler& DeeplinkHandler::instance()
{
    static DeeplinkHandler handler;
    return handler;
}

// The throttle's state lives in the shared utility under this key, not in the handler. The key
// must stay the same as in handle(), or one test's link would hold back the next one's.
void DeeplinkHandler::resetForTests()
{
    m_opened.clear();
    m_shareTaker = nullptr;
    m_pendingFiles.clear();
    WDebounceAndThresholdUtils::instance().removeThrottle(QStringLiteral("deeplinkHandler"));
}

// Both words are matched with their exact case, anywhere in the whole link rather than in its
// scheme alone.
bool DeeplinkHandler::isShareHandler(const QUrl& link)
{
    const QString text = link.toString();
    return text.contains(QLatin1String("sharemedia")) && text.contains(QLatin1String("ShareKey"));
}

bool DeeplinkHandler::isFb(const QUrl& link)
{
    const QString text = link.toString();
    return text.contains(QLatin1String("fb")) && !text.contains(kLinkPrefix);
}

// Only the scheme counts; host, path and query play no part. For example "pvnaudio" loses "pvn",
// leaving "audio", and comes out as "audio2", while "pvnpdf" comes out as "pdf". A scheme without
// the prefix is returned whole.
QString DeeplinkHandler::kindOf(const QUrl& link)
{
    QString kind = link.scheme();
    const qsizetype at = kind.indexOf(kLinkPrefix);
    if (at >= 0)
        kind.remove(at, kLinkPrefix.size());
    kind = kind.toLower();
    // The app makes only the newer kinds of these sources: a link's text becomes the same
    // source (stored as a file, titled from it) as text typed in the app.
    if (kind == QLatin1String("audio"))
        return QStringLiteral("audio2");
    if (kind == QLatin1String("text"))
        return QStringLiteral("text2");
    return kind;
}

// The launch link is handled before the stream is connected, and only it is marked as initial.
// Both connections end with `scope`. Launch files are taken once here and may have to wait in
// shareFiles() for a taker.
void DeeplinkHandler::listen(WAppLinks& links, QObject* scope)
{
    const auto forHandler = [](const QUrl& link) {
        return link.scheme().compare(QLatin1String("pvnapp"), Qt::CaseInsensitive) != 0;
    };
    if (const std::optional<QUrl> launch = links.launchLink(); launch && forHandler(*launch))
        handle(*launch, true);
    QObject::connect(&links, &WAppLinks::linkReceived, scope, [this, forHandler](const QUrl& link) {
        if (forHandler(link))
            handle(link, false);
    });
    shareFiles(links.takeLaunchFiles());
    QObject::connect(&links, &WAppLinks::filesReceived, scope, [this](const QStringList& files) { shareFiles(files); });
}

void DeeplinkHandler::takeSharesWith(QObject* taker)
{
    m_shareTaker = taker;
    // The empty list adds nothing; the call is there to send off files that arrived before the
    // taker did.
    shareFiles({});
}

void DeeplinkHandler::shareFiles(const QStringList& files)
{
    // New files join those still waiting, so several arrivals before sign-in go out as one share.
    // When the taker is destroyed its QPointer turns null and files wait again.
    m_pendingFiles += files;
    if (!m_shareTaker || m_pendingFiles.isEmpty())
        return;
    // The exchange empties the list in the same step that reads it, so the next call cannot share
    // these files again.
    MyShareHandler::instance().handle(SharedMedia::fromFiles(std::exchange(m_pendingFiles, {})));
}

void DeeplinkHandler::handle(const QUrl& link, bool isInitial)
{
    // The lambda holds its own copy of the link, and handleNow() takes it by value too, because
    // the coroutine can still be running after the caller's link is gone.
    WDebounceAndThresholdUtils::instance().throttle(QStringLiteral("deeplinkHandler"),
        std::chrono::milliseconds(kThrottleMs),
        [link, isInitial] { spawn(instance().handleNow(link, isInitial), QStringLiteral("DeeplinkHandler.handle")); });
}

// The order of the tests decides. The share link comes first, whatever its scheme. Web links come
// before the advertising test, so a web address that happens to contain "fb" is still treated as a
// web link. What no test claims ends as a creation kind.
QCoro::Task<void> DeeplinkHandler::handleNow(QUrl link, bool isInitial)
{
    const QString scheme = link.scheme().toLower();
    if (isShareHandler(link)) {
        // The launch link's media were shared before this run: nothing to read.
        if (isInitial)
            co_return;
        QCoro::Task<std::optional<QString>> reading = UserDefaultsUtils::instance().getWithDefaultGroup();
        const std::optional<QString> text = co_await reading;
        if (!text || text->isEmpty())
            co_return;
        // Text that is not a JSON map makes fromJson() throw, so nothing is shared and the
        // exception leaves through this coroutine.
        MyShareHandler::instance().handle(SharedMedia::fromJson(WJson::parse(text->toStdString())));
        co_return;
    }
    if (scheme.startsWith(QLatin1String("http"))) {
        co_await handleWebLink(std::move(link));
        co_return;
    }
    if (isFb(link)) {
        Json attribution = Json::object();
        attribution["url"] = link.toString().toStdString();
        attribution["app"] = AppConfig::appCode.toStdString();
        attribution["device_code"] = linkDeviceCode();
        const auto& device = WDeviceUtils::deviceData();
        attribution["region"] = device ? Json(device->country.toStdString()) : Json(nullptr);
        co_await CommonApis::trackFb(std::move(attribution));
        co_return;
    }
    // The recording services act only on a recording that runs.
    RecordingServices& recording = Services::get<RecordingServices>();
    if (scheme == QLatin1String("pvnrecstop")) {
        co_await recording.stop();
    } else if (scheme == QLatin1String("pvnrecpause")) {
        co_await recording.pause();
    } else if (scheme == QLatin1String("pvnrecresume")) {
        co_await recording.resume(false);
    } else if (scheme == QLatin1String("pvnrec")) {
        // The bare recording scheme ends here without effect. Without this branch it would fall
        // through to the last one and be announced as a creation kind named "rec".
        co_return;
    } else {
        const QString kind = kindOf(link);
        WEventEmitterExtension::emitDeepLink(kind);
        Json report = Json::object();
        report["type"] = kind.toStdString();
        report["page"] = "deeplink";
        co_await CommonApis::track(std::move(report));
    }
}

// Reports come first, so a link is reported on each arrival, even when it is whitelisted or was
// opened before; only the browser step below is limited.
QCoro::Task<void> DeeplinkHandler::handleWebLink(QUrl link)
{
    // After the frame the link arrived in, and a moment more.
    co_await WUiClock::instance().delay(0);
    co_await WUiClock::instance().delay(kWebLinkDelayMs);
    // With no configuration the list stays empty, and no link is kept from the browser by its
    // prefix.
    QStringList whitelist;
    if (WConfigProvider::find())
        whitelist = ConfigProviderExtension::inForce().universalLinkWhiteListPrefix();
    const QString text = link.toString();
    if (text.toLower().contains(QStringLiteral("ostrel"))) {
        Json payload = Json::object();
        for (const auto& [key, value] : QUrlQuery(link).queryItems(QUrl::FullyDecoded))
            payload[key.toStdString()] = value.toStdString();
        // Set after the query items, so a query parameter named "path" or "from" is overwritten by
        // these values. A parameter given twice keeps its last value.
        payload["path"] = link.path().toStdString();
        payload["from"] = "app";
        Json campaign = Json::object();
        campaign["device_code"] = linkDeviceCode();
        campaign["type"] = "campaign";
        campaign["payload"] = std::move(payload);
        co_await ZubTrackApis::instance().create(std::move(campaign));
    } else {
        Json report = Json::object();
        report["type"] = "universal_link";
        report["page"] = text.toStdString();
        co_await CommonApis::track(std::move(report));
    }
    // Lower case is the key for both checks below, so two links that differ only in case count as
    // one.
    const QString lower = text.toLower();
    if (m_opened.contains(lower))
        co_return;
    // A whitelisted link returns before it is remembered, so it is tested afresh on each arrival.
    for (const QString& prefix : whitelist)
        if (lower.startsWith(prefix.toLower()))
            co_return;
    // Remembered before the launch is awaited: the same link arriving meanwhile finds it here, and
    // a launch that fails is not tried again in this run.
    m_opened.insert(lower);
    try {
        co_await WLaunchUtils::launchUrl(text, WLaunchMode::externalApplication);
    } catch (...) {
        // Nothing here opens links: the report above is what remains.
    }
}
