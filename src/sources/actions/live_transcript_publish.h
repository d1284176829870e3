#pragma once

#include "kit/net/w_cancel_token.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <memory>
#include <optional>

// Where a shared live transcript is published: "<folder>/<share id>.json", overwritten each time.
inline constexpr const char* kLiveTranscriptFolder = "app/web/link_transcript_sync";

// How one live-transcript publish runs.
struct LiveTranscriptPublish {
    WCancelTokenPtr cancelToken;
    // False (sharing being turned off) skips the sharing test and takes over a running upload.
    bool checkSharable = true;
    // Members added to the document last, replacing those of the same name.
    std::shared_ptr<const nlohmann::ordered_json> extraData;
    bool isFinal = false;
    std::optional<QString> title;
};
