#pragma once

#include "data/models/folder_model.h"
#include "data/models/notebook_model.h"
#include "kit/db/w_ack.h"

#include <QList>
#include <QString>

// The per-folder rules: sync state, the All-notebooks row (never stored: it means "no folder"),
// the display texts and the notebook count.
namespace FolderModelExtension {

inline constexpr qint64 kAllNotebooksFid = -2147483647;

WAck ackStat(const FolderModel& folder);
// `fid` as decimal text, "null" when missing.
QString localId(const FolderModel& folder);
FolderModel allNotebookFolder();
bool isAllNotebookFolder(const FolderModel& folder);
QString displayTitle(const FolderModel& folder);
// All notebooks for the All-notebooks row, else those whose `fid` is the folder's.
int getNotebookCount(const FolderModel& folder, const QList<NotebookModel>& notebooks);
// "sheet.folder.x_notebooks" for the folder's count of notebooks.
QString displayDescription(const FolderModel& folder, const QList<NotebookModel>& notebooks);
// By name (missing as empty), code unit by code unit.
int compareTo(const FolderModel& folder, const FolderModel& other);
// Sorted by name, then the first row of each `fid` kept (missing as -1).
QList<FolderModel> ordered(QList<FolderModel> folders);

} // namespace FolderModelExtension
