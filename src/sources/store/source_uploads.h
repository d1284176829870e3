#pragma once

#include "data/models/source_model.h"
#include "kit/net/w_cancel_token.h"

#include <QString>

#include <qcorotask.h>

#include <optional>

// The copy of a source's text kept in cloud storage, which the server reads instead of the body.
namespace SourceUploads {

// What uploadToGcp did: success without url when there was nothing to upload.
struct GcpUpload {
    bool isSuccess = false;
    std::optional<QString> url;
};

// Uploads `content`, else the source's own text (its transcript for audio), as one text file.
QCoro::Task<GcpUpload> uploadToGcp(
    SourceModel source, WCancelTokenPtr cancelToken = {}, std::optional<QString> content = std::nullopt);

} // namespace SourceUploads
