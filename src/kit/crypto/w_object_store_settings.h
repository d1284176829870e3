#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Where object-store requests (S3 reads, signed read URLs) are sent. By default each store's
// published endpoint; a deployment or a test points them all at another scheme and host, such
// as the stand-in server "http://127.0.0.1:8080". Signatures cover the host actually used.
class WObjectStoreSettings {
public:
    // Scheme and host without a trailing "/"; empty for the published endpoints. Unless set,
    // read once from env OSTREL_OBJECT_STORE_BASE, else the deployment setting "object_store_base".
    static QString requestBase();
    // nullopt returns to the environment and deployment value.
    static void setRequestBase(std::optional<QString> base);

    // "example.com:8080" for "http://example.com:8080/x"; the port only when the URL names one.
    static QString hostOf(const QUrl& url);
};
