#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

// The kit's own calls to the product's server. The reporting calls (track, trackFb, log,
// reportDevice, reportError, deleteGcpFile) never fail their caller; tracking events and error
// reports go out at most once per distinct map per process.
class CommonApis {
public:
    using Json = nlohmann::ordered_json;

    // GET "/config" with device_code, region, platform, os and role (null entries left out).
    // Yields the data as a map (empty for null); fails as `request` does.
    static QCoro::Task<Json> getConfig();
    // The query getConfig sends, before the common fields.
    static Json configQuery();

    static QCoro::Task<void> track(Json event);
    static QCoro::Task<void> trackFb(Json attribution);
    static QCoro::Task<void> log(Json entry);
    // Logs {"device": the device record or {}, "version": the application version}.
    static QCoro::Task<void> reportDevice();
    // POST "/client_error" with {"device": the device record or null} and then every entry of
    // the report.
    static QCoro::Task<void> reportError(Json report);
    // DELETE "/gcp_file" {"url"}: at most once per URL, unless the removal failed.
    static QCoro::Task<void> deleteGcpFile(QString url);
    // GET "/youtube" with the caller's query; the data as a map (empty for null).
    static QCoro::Task<Json> getYoutube(Json query);
    // The raw body of a relative path or absolute URL, repeated up to twice on failure.
    static QCoro::Task<QByteArray> get(QString url);
    // Whether a well-known public page answers with 200..299 within 8 s. Never fails.
    static QCoro::Task<bool> isNetworkAvailable();

    // The page isNetworkAvailable probes: the deployment setting "network_probe_url", else
    // "https://www.example.com/".
    static QString networkProbeUrl();
    static void setNetworkProbeUrl(QString url);

    // Tests: forget what was sent in this process.
    static void resetForTests();
};
