#pragma once

#include "data/models/mac_update_info.h"

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <optional>

// The product server's update check: GET "/zub_mac_update".
class MacUpdateApis {
public:
    static MacUpdateApis& instance();

    // The answer read as MacUpdateInfo when its data is a map, else none. Without a whole-number
    // build of the app (the deployment's "build_number") it is none and nothing is asked. Fails as
    // `request` does.
    QCoro::Task<std::optional<MacUpdateInfo>> check();

    // The query: build, version, bundle_id, platform "macos", device_code, channel "stable" and
    // lang, absent values left out. None when the build is not a whole number.
    static std::optional<nlohmann::ordered_json> query();

private:
    MacUpdateApis() = default;
};
