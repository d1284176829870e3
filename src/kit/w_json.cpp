/*
 * Converts between JSON text, JSON values and Qt types, and reports bad input as WJsonDecodeError
 * with the path to the faulty entry. The single-value readers check the type and throw with an
 * empty path; the keyed ones run them through readEntry, which puts the key in front, and give an
 * empty result for a missing or null entry. Text is scanned for nesting depth before it is parsed.
 * WJsonValue owns one JSON value on the heap and copies it deeply.
 */
#include "kit/w_json.h"

#include "kit/w_json_depth.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

using WJson::Json;

QString typeName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::boolean:
        return QStringLiteral("a boolean");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return QStringLiteral("an integer");
    case Json::value_t::number_float:
        return QStringLiteral("a real");
    case Json::value_t::string:
        return QStringLiteral("a text");
    case Json::value_t::array:
        return QStringLiteral("a list");
    case Json::value_t::object:
        return QStringLiteral("a map");
    default:
        return QStringLiteral("an unknown value");
    }
}

[[noreturn]] void mistyped(const Json& value, const char* expected)
{
    throw WJsonDecodeError(
        QString(), QStringLiteral("expected %1, got %2").arg(QLatin1String(expected), typeName(value)));
}

// Runs a value reader on the entry under `key`, putting the key in front of any error path.
template <class Reader>
auto readEntry(const Json& map, std::string_view key, Reader reader) -> std::optional<decltype(reader(map))>
{
    // A missing entry and a null one both end as nullopt, so a reader never sees null here. If
    // `map` is not an object, find throws outside the try and the error carries no key.
    const Json* entry = WJson::find(map, key);
    if (!entry)
        return std::nullopt;
    try {
        return reader(*entry);
    } catch (const WJsonDecodeError& error) {
        throw error.within(WJson::toQString(key));
    }
}

// Dart-like text of a real: the shortest digits that read back the same value, in
// fixed notation from 1e-6 up to 1e21 (always with a fraction), else exponential.
QString realText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    char buffer[64];
    // Without a precision, to_chars writes the shortest digits that read back exactly: 150 gives
    // "1.5e+02", taken apart below into digits "15" and exponent 2.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string scientific(buffer, result.ptr);
    const auto ePos = scientific.find('e');
    std::string mantissa = scientific.substr(0, ePos);
    const int exponent = std::atoi(scientific.c_str() + ePos + 1);
    const bool negative = mantissa.front() == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;

    // Built by appending: GCC 12 reports a false -Wrestrict on `"literal" + std::string`.
    std::string text = negative ? "-" : "";
    // The exponent says where the point falls among the digits. 0.05 is digit 5 with exponent -2,
    // so one zero follows "0."; 150 is 15 with exponent 2, so one zero is added before ".0"; 12.5
    // is 125 with exponent 1, so the point goes after the second digit.
    if (exponent >= -6 && exponent < 21) {
        if (exponent < 0) {
            text.append("0.").append(size_t(-exponent - 1), '0').append(digits);
        } else if (size_t(exponent + 1) >= digits.size()) {
            text.append(digits).append(size_t(exponent + 1) - digits.size(), '0').append(".0");
        } else {
            text.append(digits, 0, size_t(exponent + 1)).append(".").append(digits, size_t(exponent + 1));
        }
    } else {
        text.append(digits, 0, 1);
        if (digits.size() > 1)
            text.append(".").append(digits, 1);
        text.append(exponent >= 0 ? "e+" : "e-").append(std::to_string(std::abs(exponent)));
    }
    return QString::fromStdString(text);
}

// Whether JSON text opens more than `limit` lists and maps inside each other; brackets within
// texts do not count. One pass, before the text is parsed.
bool jsonTextNestsDeeperThan(std::string_view text, int limit)
{
    int depth = 0;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        const char c = *at++;
        if (c == '"') {
            // Texts are most of a long document: each is crossed by searching for its closing
            // quote, the first one after an even run of backslashes, not a byte at a time.
            for (;;) {
                const auto* quote = static_cast<const char*>(std::memchr(at, '"', size_t(end - at)));
                // An unclosed text leaves no more brackets to count; the parser rejects it
                // afterwards.
                if (!quote)
                    return false;
                // The run stops at `at`, which already lies past any earlier escaped quote. After
                // one backslash the quote belongs to the text and the search goes on; after two,
                // which stand for one escaped backslash, the quote closes the text.
                const char* run = quote;
                while (run > at && run[-1] == '\\')
                    --run;
                at = quote + 1;
                if ((quote - run) % 2 == 0)
                    break;
            }
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

WJsonDecodeError tooDeep()
{
    return WJsonDecodeError(QString(), QStringLiteral("nested deeper than %1 levels").arg(WJson::kMaxDepth));
}

void appendTextForm(QString& out, const Json& value, int depth);

} // namespace

// The base class is initialised before the members, so the message is built while path and reason
// are still intact; only then are they moved.
WJsonDecodeError::WJsonDecodeError(QString path, QString reason)
    : WException(QStringLiteral("error"),
        path.isEmpty() ? QStringLiteral("JSON decoding failed: %1").arg(reason)
                       : QStringLiteral("JSON decoding failed at %1: %2").arg(path, reason))
    , m_path(std::move(path))
    , m_reason(std::move(reason))
{ }

// Returns a new error, since the message is built in the constructor. A path starting with an
// index joins without a dot: "[2].id" within "items" gives "items[2].id", while "id" within "user"
// gives "user.id".
WJsonDecodeError WJsonDecodeError::within(const QString& outer) const
{
    if (m_path.isEmpty())
        return WJsonDecodeError(outer, m_reason);
    const QString joined = m_path.startsWith(QLatin1Char('[')) ? outer + m_path : outer + QLatin1Char('.') + m_path;
    return WJsonDecodeError(joined, m_reason);
}

namespace WJson {

qint64 toInt(const Json& value)
{
    // The library counts an unsigned number as an integer too, so this case must come first:
    // 9223372036854775808 is one above the qint64 maximum and would turn negative in the plain
    // conversion below.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<qint64>::max()))
            throw WJsonDecodeError(QString(), QStringLiteral("integer out of range"));
        return qint64(number);
    }
    if (!value.is_number_integer())
        mistyped(value, "an integer");
    return value.get<std::int64_t>();
}

double toReal(const Json& value)
{
    // Integers are refused as well: 2.0 passes, 2 does not.
    if (!value.is_number_float())
        mistyped(value, "a real");
    return value.get<double>();
}

QString toText(const Json& value)
{
    if (!value.is_string())
        mistyped(value, "a text");
    return toQString(value.get_ref<const std::string&>());
}

bool toBool(const Json& value)
{
    if (!value.is_boolean())
        mistyped(value, "a boolean");
    return value.get<bool>();
}

WDateTime toDateTime(const Json& value)
{
    if (!value.is_string())
        mistyped(value, "a date-time text");
    const QString text = toQString(value.get_ref<const std::string&>());
    const auto parsed = WDateTime::parse(text);
    if (!parsed)
        throw WJsonDecodeError(QString(), QStringLiteral("not a date-time: \"%1\"").arg(text));
    return *parsed;
}

void requireObject(const Json& value)
{
    if (!value.is_object())
        mistyped(value, "a map");
}

void requireList(const Json& value)
{
    if (!value.is_array())
        mistyped(value, "a list");
}

// Treats a null entry as missing. The pointer refers into `map`, so it is good only while the map
// lives and is not changed.
const Json* find(const Json& map, std::string_view key)
{
    requireObject(map);
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<qint64> readInt(const Json& map, std::string_view key)
{
    return readEntry(map, key, toInt);
}
std::optional<double> readReal(const Json& map, std::string_view key)
{
    return readEntry(map, key, toReal);
}
std::optional<QString> readText(const Json& map, std::string_view key)
{
    return readEntry(map, key, toText);
}
std::optional<bool> readBool(const Json& map, std::string_view key)
{
    return readEntry(map, key, toBool);
}

std::optional<WDateTime> readDateTime(const Json& map, std::string_view key)
{
    return readEntry(map, key, toDateTime);
}

const Json* readObject(const Json& map, std::string_view key)
{
    // The lambda takes the entry by reference, so the address returned is that of the entry inside
    // `map`, not of a copy, and lasts as long as find's result.
    const auto entry = readEntry(map, key, [](const Json& value) {
        requireObject(value);
        return &value;
    });
    return entry.value_or(nullptr);
}

const Json* readList(const Json& map, std::string_view key)
{
    const auto entry = readEntry(map, key, [](const Json& value) {
        requireList(value);
        return &value;
    });
    return entry.value_or(nullptr);
}

Json fromDateTime(const WDateTime& value)
{
    if (!value.isValid())
        return nullptr;
    return value.toIso8601String().toStdString();
}

Json fromText(const QString& value)
{
    return value.toStdString();
}

Json parse(std::string_view text)
{
    // tryParse makes the same check but can only answer false, so it is made here first to give
    // excess depth its own reason. Text that passes is scanned twice.
    if (jsonTextNestsDeeperThan(text, kMaxDepth))
        throw tooDeep();
    Json out;
    if (!tryParse(text, out))
        throw WJsonDecodeError(QString(), QStringLiteral("not JSON text"));
    return out;
}

Json parse(const QString& text)
{
    return parse(std::string_view(toStdString(text)));
}

bool tryParse(std::string_view text, Json& out)
{
    if (jsonTextNestsDeeperThan(text, kMaxDepth))
        return false;
    // The last argument turns parser exceptions off: bad text comes back as a discarded value.
    // `out` is assigned only after that test, so a failed call leaves the caller's value as it
    // was.
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded())
        return false;
    out = std::move(parsed);
    return true;
}

bool tryParse(const QString& text, Json& out)
{
    const std::string bytes = toStdString(text);
    return tryParse(std::string_view(bytes), out);
}

std::string dump(const Json& value)
{
    // An indent of -1 gives a single line. Bytes that are not valid UTF-8 become U+FFFD, where the
    // library's default handler would throw.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

QString dumpText(const Json& value)
{
    return toQString(dump(value));
}

// Gives readable text rather than JSON: texts and keys have no quotes, so {"a":["x",2.0]} becomes
// {a: [x, 2.0]}.
QString textForm(const Json& value)
{
    QString out;
    appendTextForm(out, value, 0);
    return out;
}

bool nestsDeeperThan(const Json& value, int limit)
{
    // An explicit stack replaces recursion, so a very deep value cannot exhaust the call stack.
    // Each pair holds a value and the number of lists and maps around it. With a limit of 1, [1]
    // passes and [[1]] does not; an empty list counts as a level too.
    std::vector<std::pair<const Json*, int>> pending { { &value, 0 } };
    while (!pending.empty()) {
        const auto [current, depth] = pending.back();
        pending.pop_back();
        if (!current->is_structured())
            continue;
        if (depth + 1 > limit)
            return true;
        for (const Json& element : *current)
            pending.emplace_back(&element, depth + 1);
    }
    return false;
}

Json withoutNulls(const Json& map)
{
    requireObject(map);
    // Only the top level is filtered: {"a":null,"b":{"c":null}} becomes {"b":{"c":null}}.
    Json out = Json::object();
    for (const auto& [key, value] : map.items())
        if (!value.is_null())
            out[key] = value;
    return out;
}

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string toStdString(const QString& text)
{
    return text.toStdString();
}

} // namespace WJson

namespace {

void appendTextForm(QString& out, const Json& value, int depth)
{
    switch (value.type()) {
    case Json::value_t::null:
        out += QStringLiteral("null");
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
        return;
    case Json::value_t::number_integer:
        out += QString::number(value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        out += QString::number(value.get<std::uint64_t>());
        return;
    case Json::value_t::number_float:
        out += realText(value.get<double>());
        return;
    case Json::value_t::string:
        out += WJson::toQString(value.get_ref<const std::string&>());
        return;
    case Json::value_t::array:
    case Json::value_t::object:
        break;
    default:
        return;
    }
    // Nothing from outside nests this deep; a value built in memory must not take the stack down.
    if (depth >= WJson::kMaxDepth) {
        out += QStringLiteral("...");
        return;
    }
    const bool list = value.is_array();
    out += list ? QLatin1Char('[') : QLatin1Char('{');
    bool first = true;
    // For a list, items() hands out the index as the key, which is why keys are written for maps
    // only.
    for (const auto& [key, element] : value.items()) {
        if (!first)
            out += QStringLiteral(", ");
        first = false;
        if (!list)
            out += WJson::toQString(key) + QStringLiteral(": ");
        appendTextForm(out, element, depth + 1);
    }
    out += list ? QLatin1Char(']') : QLatin1Char('}');
}

} // namespace

WJsonValue::WJsonValue()
    : m_value(std::make_unique<nlohmann::ordered_json>())
{ }
// A value nested too deep to copy safely is a decoding error here, before it is kept.
WJsonValue::WJsonValue(const nlohmann::ordered_json& value)
    : m_value(WJson::nestsDeeperThan(value) ? throw tooDeep() : std::make_unique<nlohmann::ordered_json>(value))
{ }
// Copies through json(), so a moved-from source gives a null value instead of a null dereference.
WJsonValue::WJsonValue(const WJsonValue& other)
    : m_value(std::make_unique<nlohmann::ordered_json>(other.json()))
{ }
WJsonValue::WJsonValue(WJsonValue&& other) noexcept
    : m_value(std::move(other.m_value))
{ }

WJsonValue& WJsonValue::operator=(const WJsonValue& other)
{
    // The new copy is complete before the old value is released, so if copying throws, this value
    // is unchanged.
    if (this != &other)
        m_value = std::make_unique<nlohmann::ordered_json>(other.json());
    return *this;
}

WJsonValue& WJsonValue::operator=(WJsonValue&& other) noexcept
{
    m_value = std::move(other.m_value);
    return *this;
}

WJsonValue::~WJsonValue() = default;

const nlohmann::ordered_json& WJsonValue::json() const
{
    // A moved-from value reads as null.
    static const nlohmann::ordered_json null;
    return m_value ? *m_value : null;
}

// Compares contents, with a moved-from value equal to null. An ordered_json map compares as a
// sequence, so the same entries in another order are unequal.
bool WJsonValue::operator==(const WJsonValue& other) const
{
    return json() == other.json();
}
