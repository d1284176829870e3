/*
 * Saves which records of some boxes are shown first, and gives them back only while those boxes
 * are unchanged. Saving stores each box's keys next to its version and entry count as one JSON
 * text; loading compares every saved version with the box's present one and drops the whole head
 * at the first mismatch.
 */
#include "kit/store/w_box_head.h"

#include "kit/store/w_box_store.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// The heads live in a box of their own; no box the code opens is named so.
const QString& headBoxName()
{
    static const QString name = QStringLiteral("@box_head");
    return name;
}

// Raised when what a head means changes, so that no start trusts one saved by another build.
constexpr int kHeadFormat = 1;

} // namespace

std::optional<WBoxHead> WBoxHead::load(const QString& name)
{
    try {
        WBoxStore& store = WBoxStore::instance();
        const std::optional<QString> text = store.openBox(headBoxName())->get(name);
        if (!text)
            return std::nullopt;
        // Parsing without exceptions turns malformed text into a discarded value, which fails the
        // object test below.
        const Json json = Json::parse(text->toStdString(), nullptr, false);
        if (!json.is_object() || json.value("format", 0) != kHeadFormat || !json.contains("boxes")
            || !json["boxes"].is_object())
            return std::nullopt;
        WBoxHead head;
        for (const auto& [box, saved] : json["boxes"].items()) {
            const QString boxName = QString::fromStdString(box);
            if (!saved.is_object() || !saved.contains("keys") || !saved["keys"].is_array())
                return std::nullopt;
            // A head saved at version 7 is refused once the box is at 8. A missing version reads
            // as -1, which matches no box because versions count up from 0.
            if (store.openBox(boxName)->version() != saved.value("version", qint64(-1)))
                return std::nullopt;
            Part part;
            part.total = saved.value("total", qint64(0));
            for (const Json& key : saved["keys"]) {
                if (!key.is_string())
                    return std::nullopt;
                part.keys.append(QString::fromStdString(key.get<std::string>()));
            }
            head.m_parts.emplace(boxName, std::move(part));
        }
        return head;
    } catch (...) {
        return std::nullopt;
    }
}

void WBoxHead::save(const QString& name, const std::map<QString, QStringList>& keys)
{
    WBoxStore& store = WBoxStore::instance();
    Json boxes = Json::object();
    for (const auto& [box, boxKeys] : keys) {
        // The version is read now, so the keys must come from the box's present content; keys
        // gathered before a later write would still be saved as current.
        const std::shared_ptr<WBox> opened = store.openBox(box);
        Json listed = Json::array();
        for (const QString& key : boxKeys)
            listed.push_back(key.toStdString());
        boxes[box.toStdString()]
            = Json { { "version", opened->version() }, { "total", opened->length() }, { "keys", std::move(listed) } };
    }
    const Json json = Json { { "format", kHeadFormat }, { "boxes", std::move(boxes) } };
    // This write raises only the version of the head box, so saving a head does not outdate the
    // boxes it describes.
    store.openBox(headBoxName())->put(name, QString::fromStdString(json.dump()));
}

std::optional<WBoxHead::Part> WBoxHead::part(const QString& box) const
{
    const auto found = m_parts.find(box);
    if (found == m_parts.end())
        return std::nullopt;
    return found->second;
}
