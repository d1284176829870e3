#pragma once

// The declarative field-table codec behind every record's fromJson/toJson. A record
// lists its fields once (JSON key, member, optional behaviour) in its .cpp file; this
// header is heavy (it pulls in nlohmann/json.hpp), so record headers do not include it.

#include "kit/w_json.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>

#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace WRecordCodecDetail {

using Json = WJson::Json;

template <class V> struct ValueCodec;

template <> struct ValueCodec<qint64> {
    static qint64 decode(const Json& value) { return WJson::toInt(value); }
    static Json encode(qint64 value) { return value; }
};

template <> struct ValueCodec<double> {
    static double decode(const Json& value) { return WJson::toReal(value); }
    static Json encode(double value) { return value; }
};

template <> struct ValueCodec<QString> {
    static QString decode(const Json& value) { return WJson::toText(value); }
    static Json encode(const QString& value) { return WJson::fromText(value); }
};

template <> struct ValueCodec<bool> {
    static bool decode(const Json& value) { return WJson::toBool(value); }
    static Json encode(bool value) { return value; }
};

template <> struct ValueCodec<WDateTime> {
    static WDateTime decode(const Json& value) { return WJson::toDateTime(value); }
    static Json encode(const WDateTime& value) { return WJson::fromDateTime(value); }
};

template <> struct ValueCodec<WJsonValue> {
    static WJsonValue decode(const Json& value) { return WJsonValue(value); }
    static Json encode(const WJsonValue& value) { return value.json(); }
};

template <class R>
concept JsonRecord = requires(const R& record, const Json& map)
{
    {
        R::fromJson(map)
        } -> std::same_as<R>;
    {
        record.toJson()
        } -> std::same_as<Json>;
};

template <JsonRecord R> struct ValueCodec<R> {
    static R decode(const Json& value)
    {
        WJson::requireObject(value);
        return R::fromJson(value);
    }
    static Json encode(const R& value) { return value.toJson(); }
};

template <class E> struct ValueCodec<QList<E>> {
    static QList<E> decode(const Json& value)
    {
        WJson::requireList(value);
        QList<E> out;
        out.reserve(qsizetype(value.size()));
        for (size_t i = 0; i < value.size(); ++i) {
            try {
                out.append(ValueCodec<E>::decode(value[i]));
            } catch (const WJsonDecodeError& error) {
                throw error.within(QStringLiteral("[%1]").arg(i));
            }
        }
        return out;
    }
    static Json encode(const QList<E>& value)
    {
        Json out = Json::array();
        for (const E& element : value)
            out.push_back(ValueCodec<E>::encode(element));
        return out;
    }
};

// Runs `step`, putting `key` in front of the path of a decoding error it throws.
template <class Step> void underKey(const std::string& key, Step&& step)
{
    try {
        step();
    } catch (const WJsonDecodeError& error) {
        throw error.within(WJson::toQString(key));
    }
}

} // namespace WRecordCodecDetail

// One entry of a record's field table. `decode` reads the record's map into the record,
// `encode` writes the field into the output map; either may be empty (a decode-only or
// an encode-only entry).
template <class T> struct WField {
    using Json = WJson::Json;
    std::string key;
    std::function<void(const Json& map, T& record)> decode;
    std::function<void(const T& record, Json& map)> encode;
    // Read before the entries without this mark (tables otherwise read in key order).
    bool decodeFirst = false;

    WField readFirst() &&
    {
        decodeFirst = true;
        return std::move(*this);
    }
};

// An optional field: a missing key or JSON null gives absent; absent encodes as null.
template <class T, class V> WField<T> wField(const char* key, std::optional<V> T::*member)
{
    using namespace WRecordCodecDetail;
    const std::string name(key);
    return { name,
        [name, member](const Json& map, T& record) {
            const Json* entry = WJson::find(map, name);
            if (!entry) {
                record.*member = std::nullopt;
                return;
            }
            underKey(name, [&] { record.*member = ValueCodec<V>::decode(*entry); });
        },
        [name, member](const T& record, Json& map) {
            const auto& value = record.*member;
            map[name] = value ? ValueCodec<V>::encode(*value) : Json(nullptr);
        } };
}

// A field that is never absent: a missing key or JSON null gives `fallback`.
template <class T, class V> WField<T> wFieldOr(const char* key, V T::*member, V fallback = V {})
{
    using namespace WRecordCodecDetail;
    const std::string name(key);
    return { name,
        [name, member, fallback](const Json& map, T& record) {
            const Json* entry = WJson::find(map, name);
            if (!entry) {
                record.*member = fallback;
                return;
            }
            underKey(name, [&] { record.*member = ValueCodec<V>::decode(*entry); });
        },
        [name, member](const T& record, Json& map) { map[name] = ValueCodec<V>::encode(record.*member); } };
}

// A field with its own rules. `decode` receives the entry (nullptr when missing or null);
// `encode` returns the value to write. Decoding errors are reported under `key`.
template <class T>
WField<T> wCustom(const char* key, std::function<void(const WJson::Json* entry, T& record)> decode,
    std::function<WJson::Json(const T& record)> encode)
{
    const std::string name(key);
    WField<T> field { name, {}, {} };
    if (decode)
        field.decode = [name, decode](const WJson::Json& map, T& record) {
            const WJson::Json* entry = WJson::find(map, name);
            WRecordCodecDetail::underKey(name, [&] { decode(entry, record); });
        };
    if (encode)
        field.encode = [name, encode](const T& record, WJson::Json& map) { map[name] = encode(record); };
    return field;
}

// A nested map written with its own top-level nulls removed.
template <class T> WField<T> wWithoutNulls(WField<T> field)
{
    auto encode = std::move(field.encode);
    const std::string name = field.key;
    field.encode = [encode, name](const T& record, WJson::Json& map) {
        encode(record, map);
        WJson::Json& value = map[name];
        if (value.is_object())
            value = WJson::withoutNulls(value);
    };
    return field;
}

enum class WNulls { Keep, Remove };

template <class T> class WRecordCodec {
public:
    using Json = WJson::Json;

    WRecordCodec(std::vector<WField<T>> fields, WNulls nulls = WNulls::Keep)
        : m_fields(std::move(fields))
        , m_nulls(nulls)
    { }

    // Every entry is read; the first error fails the whole record.
    T decode(const Json& map) const
    {
        WJson::requireObject(map);
        T record {};
        for (const bool first : { true, false })
            for (const WField<T>& field : m_fields)
                if (field.decodeFirst == first && field.decode)
                    field.decode(map, record);
        return record;
    }

    Json encode(const T& record) const
    {
        Json map = Json::object();
        for (const WField<T>& field : m_fields)
            if (field.encode)
                field.encode(record, map);
        return m_nulls == WNulls::Remove ? WJson::withoutNulls(map) : map;
    }

private:
    std::vector<WField<T>> m_fields;
    WNulls m_nulls;
};

// A copy of a record is its encoding decoded again.
template <class R> R wCopyRecord(const R& record)
{
    return R::fromJson(record.toJson());
}

// JSON text of a record, and a record from JSON text (which must hold a map).
template <class R> QString wToRawJson(const R& record)
{
    return WJson::dumpText(record.toJson());
}

template <class R> R wFromRawJson(const QString& text)
{
    const WJson::Json value = WJson::parse(text);
    WJson::requireObject(value);
    return R::fromJson(value);
}

// Define a record's `fromJson` and `toJson` (declared in its header) from its field table;
// `codec` names the function that returns the record's WRecordCodec. Use in the record's .cpp:
//     OSTREL_RECORD_JSON(FolderModel, folderCodec)
// A decode-only record uses OSTREL_RECORD_FROM_JSON. (Not a base class: it would make every record
// an aggregate with a base, which positional and designated initialisers would have to step around.)
#define OSTREL_RECORD_FROM_JSON(Record, codec)                                                                         \
    Record Record::fromJson(const WJson::Json& map)                                                                    \
    {                                                                                                                  \
        return codec().decode(map);                                                                                    \
    }
#define OSTREL_RECORD_JSON(Record, codec)                                                                              \
    OSTREL_RECORD_FROM_JSON(Record, codec)                                                                             \
    WJson::Json Record::toJson() const                                                                                 \
    {                                                                                                                  \
        return codec().encode(*this);                                                                                  \
    }
