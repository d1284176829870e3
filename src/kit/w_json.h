#pragma once

#include "kit/models/w_date_time.h"
#include "kit/w_exception.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The JSON layer over nlohmann `ordered_json` (keeps key order, tells 1 from 1.0).
// Readers are strict: a value of another JSON type than asked is a decoding error,
// nothing is coerced. Include <nlohmann/json.hpp> where values are built or read.

// A value of another JSON type than expected, text that is not JSON, or a date text
// that does not parse. `path` names where it happened ("payload.transcribe.stat").
class WJsonDecodeError : public WException {
public:
    WJsonDecodeError(QString path, QString reason);

    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }
    // The same error seen from one level up: `outer` is put in front of the path.
    WJsonDecodeError within(const QString& outer) const;

private:
    QString m_path;
    QString m_reason;
};

namespace WJson {

using Json = nlohmann::ordered_json;

// Value readers. The value must not be null (callers map null to "absent" themselves).
qint64 toInt(const Json& value);
double toReal(const Json& value); // a JSON real only: 1 fails, 1.0 passes
QString toText(const Json& value);
bool toBool(const Json& value);
WDateTime toDateTime(const Json& value); // an ISO-8601 text
void requireObject(const Json& value);
void requireList(const Json& value);

// Map readers: a missing key or a JSON null gives nullopt (nullptr); another JSON type
// throws WJsonDecodeError naming the key. `map` must be an object.
std::optional<qint64> readInt(const Json& map, std::string_view key);
std::optional<double> readReal(const Json& map, std::string_view key);
std::optional<QString> readText(const Json& map, std::string_view key);
std::optional<bool> readBool(const Json& map, std::string_view key);
std::optional<WDateTime> readDateTime(const Json& map, std::string_view key);
const Json* readObject(const Json& map, std::string_view key);
const Json* readList(const Json& map, std::string_view key);
// The entry under `key`, or nullptr when it is missing or null.
const Json* find(const Json& map, std::string_view key);

// Writers of the record conventions.
Json fromDateTime(const WDateTime& value);
Json fromText(const QString& value);

// JSON text. `parse` throws WJsonDecodeError on text that is not JSON; `tryParse`
// reports it by its result instead.
Json parse(std::string_view text);
Json parse(const QString& text);
bool tryParse(std::string_view text, Json& out);
bool tryParse(const QString& text, Json& out);
// Compact JSON text (no blanks), non-ASCII written as is.
std::string dump(const Json& value);
QString dumpText(const Json& value);

// The text form of a value where a value is printed: a text as it is, null as "null",
// integers plainly, reals always with a fraction or exponent (12.0 gives "12.0"),
// lists as "[a, b]" and maps as "{k: v}".
QString textForm(const Json& value);

// Copy of a map without its top-level null entries.
Json withoutNulls(const Json& map);

QString toQString(std::string_view text);
std::string toStdString(const QString& text);

} // namespace WJson

// Any JSON value kept as a record field (copyable; the value is held out of line so
// that headers need only the forward declarations).
class WJsonValue {
public:
    WJsonValue();
    WJsonValue(const nlohmann::ordered_json& value);
    WJsonValue(const WJsonValue& other);
    WJsonValue(WJsonValue&& other) noexcept;
    WJsonValue& operator=(const WJsonValue& other);
    WJsonValue& operator=(WJsonValue&& other) noexcept;
    ~WJsonValue();

    const nlohmann::ordered_json& json() const;
    bool operator==(const WJsonValue& other) const;

private:
    std::unique_ptr<nlohmann::ordered_json> m_value;
};
