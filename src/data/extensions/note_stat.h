#pragma once

#include <QString>

#include <optional>

// The bit set in a note's `stat`: bit 0x1 is the pin, the others name the note's kind.
// Text kinds carry the summary bit 0x8 beside their own.
namespace NoteStat {

inline constexpr qint64 pinned = 0x1;
inline constexpr qint64 quiz = 0x2;
inline constexpr qint64 flash = 0x4;
inline constexpr qint64 summary = 0x8;
inline constexpr qint64 study = 0x10;
inline constexpr qint64 meeting = 0x20;
inline constexpr qint64 quotes = 0x40;
inline constexpr qint64 todo = 0x80;
inline constexpr qint64 table = 0x200;
inline constexpr qint64 interview = 0x400;
inline constexpr qint64 recap = 0x800;
inline constexpr qint64 customized = 0x1000;
inline constexpr qint64 podcast = 0x2000;
inline constexpr qint64 mindmap = 0x4000;
inline constexpr qint64 brainrot = 0x8000;
inline constexpr qint64 chart = 0x10000;
inline constexpr qint64 roughNotes = 0x20000;
inline constexpr qint64 feynman = 0x40000;
inline constexpr qint64 bulleted = 0x80000;
inline constexpr qint64 email = 0x100000;
inline constexpr qint64 diagram = 0x200000;
inline constexpr qint64 discussion = 0x400000;
inline constexpr qint64 literature = 0x800000;
inline constexpr qint64 deepDive = 0x1000000;
inline constexpr qint64 presentation = 0x2000000;
inline constexpr qint64 studyMaterial = 0x4000000;
inline constexpr qint64 taskAssignment = 0x8000000;
inline constexpr qint64 conversationLog = 0x10000000;

// `stat` with the bits of the note type added; no bit is ever cleared.
qint64 to(const QString& type, qint64 stat);
// The type name of the first kind bit found in a fixed order; nullopt when none is set.
std::optional<QString> getTypeByStat(qint64 stat);
// The note has no kind (saved from chat or from an unnamed template).
bool isOthers(qint64 stat);

} // namespace NoteStat
