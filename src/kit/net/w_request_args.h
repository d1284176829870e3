#pragma once

#include "kit/net/w_cancel_token.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <variant>

// Per-call options of the HTTP client. No time-out applies unless one is set here.
struct WRequestOptions {
    // Extra request headers, in order.
    QList<QPair<QByteArray, QByteArray>> headers;
    // Until the request starts going out.
    std::optional<int> connectTimeoutMs;
    // Longest pause while the body goes out.
    std::optional<int> sendTimeoutMs;
    // Longest pause, once the request is out, until the answer starts and between its parts.
    std::optional<int> receiveTimeoutMs;
    // Replaces the body's own content type.
    std::optional<QByteArray> contentType;
    // Always replaced by the request's method.
    QString method;
};

// One file of a multipart form: read from `filePath` when set, else `bytes`.
struct WMultipartFile {
    QString field;
    QString fileName;
    QByteArray contentType = "application/octet-stream";
    QByteArray bytes;
    QString filePath;
};

// A multipart/form-data body. It describes the parts, so each attempt builds a fresh body.
struct WMultipartForm {
    QList<QPair<QString, QString>> fields;
    QList<WMultipartFile> files;
};

// The body: none, a JSON value (a map gets the common fields), a multipart form or raw bytes.
using WRequestBody = std::variant<std::monostate, nlohmann::ordered_json, WMultipartForm, QByteArray>;

using WSendProgress = std::function<void(qint64 sent, qint64 total)>;

// The arguments of `request` beside the path.
struct WRequestArgs {
    // "get", "post", "put" or "delete".
    QString method = QStringLiteral("get");
    // Query parameters (a map).
    std::optional<nlohmann::ordered_json> query;
    WRequestBody data;
    std::optional<WRequestOptions> options;
    WCancelTokenPtr cancelToken;
    WSendProgress onSendProgress;
    // How many times a failed call is repeated, waiting `retryDelay` ms before each repetition.
    int maxRetry = 0;
    int retryDelay = 500;
    // Repetitions already made; callers leave it at 0.
    int count = 0;
};
