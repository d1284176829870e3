#pragma once

#include "kit/store/w_base_store.h"
#include "kit/store/w_storage_error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// Names every WDiskStore records; the kit's cache clearing deletes each of these boxes.
class WDiskStoreBase : public WBaseStore {
public:
    using WBaseStore::WBaseStore;
    static const QStringList& boxes() { return openedBoxNames(); }
};

// A box of JSON records of one type. Each record is one entry: key `getKey(record)`, value the
// JSON text of `toJson(record)`; `setList` adds the record's list position as "_i".
template <typename T> class WDiskStore : public WDiskStoreBase {
public:
    using Json = nlohmann::ordered_json;
    using ToJson = std::function<Json(const T&)>;
    using FromJson = std::function<T(const Json&)>;
    using GetKey = std::function<QString(const T&)>;

    WDiskStore(QString boxName, ToJson toJson, FromJson fromJson, GetKey getKey)
        : WDiskStoreBase(std::move(boxName))
        , m_toJson(std::move(toJson))
        , m_fromJson(std::move(fromJson))
        , m_getKey(std::move(getKey))
    { }

    QCoro::Task<void> setItem(T record)
    {
        openNow()->put(m_getKey(record), textOf(m_toJson(record)));
        co_return;
    }

    // Replaces the whole content by the list in one transaction, so a crash leaves either the
    // old list or the new one. A later record with the key of an earlier one wins.
    QCoro::Task<void> setList(std::vector<T> records)
    {
        std::vector<std::pair<QString, QString>> entries;
        entries.reserve(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            Json json = m_toJson(records[i]);
            json["_i"] = static_cast<qint64>(i);
            entries.emplace_back(m_getKey(records[i]), textOf(json));
        }
        openNow()->replaceAll(entries);
        co_return;
    }

    // Every record, ascending by list position (an entry without one counts as 0). Fails as a
    // whole when any stored value is not the JSON text of an object.
    QCoro::Task<std::vector<T>> getAll()
    {
        std::shared_ptr<WBox> box;
        try {
            box = openNow();
        } catch (...) {
            co_return std::vector<T> {};
        }
        // Read as stored (UTF-8), each record made as soon as it is parsed and ordered by
        // position once: start-up reads thousands.
        std::vector<T> read;
        std::vector<std::pair<qint64, std::size_t>> order;
        const QList<QByteArray> values = box->utf8Values();
        read.reserve(size_t(values.size()));
        order.reserve(size_t(values.size()));
        for (const QByteArray& bytes : values) {
            const Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
            if (!json.is_object())
                throw WStorageError(QStringLiteral("box \"") + boxName()
                    + QStringLiteral("\" holds a value that is not a JSON object"));
            order.emplace_back(positionOf(json), read.size());
            read.push_back(m_fromJson(json));
        }
        const auto before = [](const auto& a, const auto& b) { return a.first < b.first; };
        if (std::is_sorted(order.begin(), order.end(), before))
            co_return read;
        std::stable_sort(order.begin(), order.end(), before);
        std::vector<T> records;
        records.reserve(read.size());
        for (const auto& entry : order)
            records.push_back(std::move(read[entry.second]));
        co_return records;
    }

    QCoro::Task<void> remove(T record)
    {
        openNow()->remove(m_getKey(record));
        co_return;
    }

private:
    static QString textOf(const Json& json)
    {
        return QString::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
    }

    static qint64 positionOf(const Json& json)
    {
        const auto it = json.find("_i");
        return it != json.end() && it->is_number_integer() ? it->template get<qint64>() : 0;
    }

    ToJson m_toJson;
    FromJson m_fromJson;
    GetKey m_getKey;
};
