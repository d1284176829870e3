#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// What a start shows first of some boxes, saved so that the next start reads only that before
// its first frame: per box the keys of those records, in the order shown, and how many entries
// the box held. A saved head holds only while none of its boxes has been written since.
class WBoxHead {
public:
    struct Part {
        QStringList keys;
        // The entries of the box when saved: a part that lists them all is the whole box.
        qint64 total = 0;
        bool whole() const { return keys.size() >= total; }
    };

    // The head saved under `name` when every box it names is still at the version it was saved
    // at; none when there is none, it cannot be read, or a box has been written since.
    static std::optional<WBoxHead> load(const QString& name);
    // Saves the keys of each box (box name to keys) under `name`, with each box's version and
    // number of entries now.
    static void save(const QString& name, const std::map<QString, QStringList>& keys);

    // The part of box `box`, when the head names it.
    std::optional<Part> part(const QString& box) const;

private:
    std::map<QString, Part> m_parts;
};
