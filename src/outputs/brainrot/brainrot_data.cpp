/*
 * Builds a fixed catalogue of six background videos once per process and answers lookups by id.
 * The constructor fills the ordered list first, then an index from id to list position, so the
 * index has to be built from the finished list.
 */
#include "outputs/brainrot/brainrot_data.h"

#include "outputs/slides/slide_static_store.h"

#include <nlohmann/json.hpp>

#include <utility>

BrainrotData::BrainrotData()
{
    static constexpr std::pair<const char*, const char*> kRows[] = {
        { "minecraft", "Minecraft" },
        { "subway", "Subway Surf" },
        { "sand", "Sand ASMR" },
        { "slice", "Slice" },
        { "soap", "Soap" },
        { "ball", "Ball" },
    };
    for (const auto& [id, name] : kRows) {
        const QString icon = SlideStaticStore::url(QLatin1String(kIconFolder) + QLatin1String(id) + QStringLiteral(".png"));
        m_options.append(WOptionItem::fromJson({ { "id", id }, { "name", name }, { "icon", icon.toStdString() } }));
    }
    // Folded in order: a repeated id would keep its first row.
    for (qsizetype i = 0; i < m_options.size(); ++i)
        if (!m_idToItem.contains(m_options.at(i).id))
            m_idToItem.insert(m_options.at(i).id, i);
}

const BrainrotData& BrainrotData::instance()
{
    static const BrainrotData data;
    return data;
}

const WOptionItem* BrainrotData::getById(const QString& id) const
{
    // The index holds positions, so a hit becomes a pointer into the instance's own list; callers
    // must not delete it.
    const auto it = m_idToItem.constFind(id);
    return it == m_idToItem.constEnd() ? nullptr : &m_options.at(*it);
}
