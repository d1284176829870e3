#pragma once

#include "chat/agent/base_tool.h"
#include "kit/net/guarded_http.h"

#include <QList>
#include <QPair>

#include <optional>
#include <variant>

// The tool "http": one HTTP or HTTPS request to a public address per call, its status, optional
// headers and (bounded) body returned as text.
class HTTPRequestTool : public BaseTool {
public:
    explicit HTTPRequestTool(HttpAddressPolicy policy = {})
        : m_http(std::move(policy))
    { }

    static constexpr int kDefaultTimeoutSeconds = 90;
    static constexpr int kMaxTimeoutSeconds = 600;
    static constexpr int kMaxBodyUnits = 256000;
    // Beyond these the call is refused or the reading stops.
    static constexpr qsizetype kMaxResponseBytes = 1024 * 1024;
    static constexpr qsizetype kMaxRequestBodyBytes = 1024 * 1024;
    static constexpr qsizetype kMaxUrlBytes = 8 * 1024;
    static constexpr int kMaxHeaders = 64;
    static constexpr int kMaxRedirects = 5;

    QString name() const override { return QStringLiteral("http"); }
    QString description() const override;
    Json parameters() const override;
    QCoro::Task<QString> execute(Json args) override;

    // The argument readers, open to tests.
    using TextMap = QList<QPair<QString, QString>>;
    // None for a value that is not a map or a map that ends up empty.
    static std::optional<TextMap> coerceStringDict(const Json& value);
    // Whole milliseconds, or the refusal text.
    static std::variant<int, QString> parseTimeout(const Json& args);
    static QString decodeResponseBody(const QByteArray& bytes);
    // name=value pairs form-encoded, sorted and joined with "&".
    static QByteArray formEncode(const TextMap& form);

    // Header names the client writes itself (framing, the connection's own fields): given by
    // the model they could change how the request is read.
    static bool isReservedHeader(const QString& name);

private:
    GuardedHttp m_http;
};
