#include "data/extensions/notebook_model_extension.h"

namespace NotebookModelExtension {

namespace {
constexpr qint64 pinnedSample = -7;
constexpr qint64 unpinnedSample = -3;
} // namespace

bool isPinned(const NotebookModel& notebook)
{
    const qint64 stat = notebook.stat.value_or(0);
    return stat >= 0 ? (stat & 0x1) != 0 : stat == pinnedSample;
}

qint64 getToggleStat(const NotebookModel& notebook)
{
    const qint64 stat = notebook.stat.value_or(0);
    if (stat >= 0)
        return stat ^ 0x1;
    return stat == pinnedSample ? unpinnedSample : pinnedSample;
}

} // namespace NotebookModelExtension
