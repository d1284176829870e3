#pragma once

#include "kit/store/w_base_store.h"
#include "kit/store/w_storage_error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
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

    // Reads the box as getAll() does, a page at a time, so that a large box can be read between
    // other work: each step() reads up to `count` more records, finish() the rest.
    class Reading {
    public:
        bool done() const { return m_done; }
        // The box has not been written since the first page: what was read is its content.
        bool current() const { return m_box && m_box->isOpen() && m_box->version() == m_version; }
        void step(int count)
        {
            if (m_done)
                return;
            const WBox::Page page = m_box->utf8PageAfter(m_lastKey, count);
            m_lastKey = page.lastKey;
            m_read.reserve(m_read.size() + size_t(page.values.size()));
            m_order.reserve(m_order.size() + size_t(page.values.size()));
            for (qsizetype i = 0; i < page.values.size(); ++i) {
                const QByteArray& bytes = page.values.at(i);
                const Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
                if (!json.is_object())
                    throw WStorageError(QStringLiteral("box \"") + m_box->name()
                        + QStringLiteral("\" holds a value that is not a JSON object"));
                m_order.push_back({ positionOf(json), page.rows.at(i), m_read.size() });
                m_read.push_back(m_fromJson(json));
            }
            m_done = page.values.size() < count;
        }
        void finish()
        {
            while (!m_done)
                step(kFinishPage);
        }
        // Every record read, ascending by list position (an entry without one counts as 0), those
        // of one position in the order they were written.
        std::vector<T> take()
        {
            const auto before = [](const Place& a, const Place& b) {
                return a.position != b.position ? a.position < b.position : a.row < b.row;
            };
            if (std::is_sorted(m_order.begin(), m_order.end(), before))
                return std::move(m_read);
            std::sort(m_order.begin(), m_order.end(), before);
            std::vector<T> records;
            records.reserve(m_read.size());
            for (const Place& entry : m_order)
                records.push_back(std::move(m_read[entry.index]));
            return records;
        }

    private:
        friend class WDiskStore;
        static constexpr int kFinishPage = 1000;
        Reading(std::shared_ptr<WBox> box, FromJson fromJson)
            : m_box(std::move(box))
            , m_fromJson(std::move(fromJson))
            , m_version(m_box ? m_box->version() : 0)
            , m_done(!m_box)
        { }

        // Where a record read goes: its list position, the row it was written to, its index read.
        struct Place {
            qint64 position = 0;
            qint64 row = 0;
            std::size_t index = 0;
        };

        std::shared_ptr<WBox> m_box;
        FromJson m_fromJson;
        qint64 m_version = 0;
        std::optional<QString> m_lastKey;
        bool m_done = false;
        std::vector<T> m_read;
        std::vector<Place> m_order;
    };

    // A reading of the whole box, nothing read yet; one of an empty box when it cannot be opened.
    Reading beginReading()
    {
        std::shared_ptr<WBox> box;
        try {
            box = openNow();
        } catch (...) { }
        return Reading(std::move(box), m_fromJson);
    }

    // Every record, ascending by list position (an entry without one counts as 0). Fails as a
    // whole when any stored value is not the JSON text of an object.
    QCoro::Task<std::vector<T>> getAll()
    {
        Reading reading = beginReading();
        reading.finish();
        co_return reading.take();
    }

    // `records` as a list, each record moved, not copied.
    static QList<T> listOf(std::vector<T> records)
    {
        return QList<T>(std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
    }

    // The records of `keys`, in that order; none for a key without an entry or with a value that
    // is not the JSON text of an object.
    std::vector<std::optional<T>> getByKeys(const QStringList& keys)
    {
        const QList<QByteArray> values = openNow()->utf8ValuesOf(keys);
        std::vector<std::optional<T>> records;
        records.reserve(size_t(values.size()));
        for (const QByteArray& bytes : values) {
            const Json json = bytes.isNull()
                ? Json()
                : Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
            records.push_back(json.is_object() ? std::optional<T>(m_fromJson(json)) : std::nullopt);
        }
        return records;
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
