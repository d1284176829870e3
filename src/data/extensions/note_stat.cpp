/*
 * Translates between type names and the bits of a note's stat through two tables, one for writing
 * and one for reading back. They do not mirror each other: "magazine" is written with the table
 * bits and reads back as "table". A new kind needs a row in both, and if it carries the summary
 * bit, its row in the read order must stand before summary.
 */
#include "data/extensions/note_stat.h"

#include <utility>

namespace NoteStat {

namespace {

struct TypeBits {
    const char* type;
    qint64 bits;
};

// "magazine" has no bit of its own and shares the table bits.
constexpr TypeBits typeBits[] = {
    { "summary", summary },
    { "quiz", quiz },
    { "flash", flash },
    { "study", study | summary },
    { "meeting", meeting | summary },
    { "quotes", quotes | summary },
    { "todo", todo },
    { "table", table | summary },
    { "magazine", table | summary },
    { "interview", interview | summary },
    { "recap", recap | summary },
    { "podcast", podcast },
    { "mindmap", mindmap },
    { "brainrot", brainrot },
    { "chart", chart },
    { "rough_notes", roughNotes },
    { "feynman", feynman | summary },
    { "bulleted", bulleted | summary },
    { "email", email | summary },
    { "diagram", diagram | summary },
    { "discussion", discussion | summary },
    { "literature", literature | summary },
    { "deep_dive", deepDive | summary },
    { "presentation", presentation | summary },
    { "study_material", studyMaterial | summary },
    { "task_assignment", taskAssignment | summary },
    { "conversation_log", conversationLog | summary },
};

// The order in which kinds are read back; the first bit found wins.
constexpr std::pair<qint64, const char*> readOrder[] = {
    { feynman, "feynman" },
    { bulleted, "bulleted" },
    { email, "email" },
    { diagram, "diagram" },
    { discussion, "discussion" },
    { literature, "literature" },
    { deepDive, "deep_dive" },
    { presentation, "presentation" },
    { roughNotes, "rough_notes" },
    { quiz, "quiz" },
    { flash, "flash" },
    { study, "study" },
    { meeting, "meeting" },
    { quotes, "quotes" },
    { todo, "todo" },
    { interview, "interview" },
    { podcast, "podcast" },
    { mindmap, "mindmap" },
    { recap, "recap" },
    { brainrot, "brainrot" },
    { chart, "chart" },
    { table, "table" },
    { studyMaterial, "study_material" },
    { taskAssignment, "task_assignment" },
    { conversationLog, "conversation_log" },
    { summary, "summary" },
};

} // namespace

qint64 to(const QString& type, qint64 stat)
{
    // The rest of a custom name is not kept in the stat: from 0 the result is 0x1000 | 0x8 =
    // 0x1008, which reads back as "summary".
    if (type.startsWith(QLatin1String("custom_")))
        return stat | customized | summary;
    for (const TypeBits& entry : typeBits)
        if (type == QLatin1String(entry.type))
            return stat | entry.bits;
    // An unknown type is no error; a stat of 0 stays 0 and so has no kind.
    return stat;
}

std::optional<QString> getTypeByStat(qint64 stat)
{
    // Only the low 32 bits are searched, so a kind bit above them would not be found even with a
    // row in the table.
    const qint64 low = stat & 0xFFFFFFFF;
    for (const auto& [bit, type] : readOrder)
        if (low & bit)
            return QString::fromLatin1(type);
    return std::nullopt;
}

// The pin and the customized bit have no row in the read order, so 0x1 and 0x1001 still count as
// having no kind.
bool isOthers(qint64 stat)
{
    return !getTypeByStat(stat).has_value();
}

} // namespace NoteStat
