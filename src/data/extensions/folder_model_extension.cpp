/*
 * Gives a folder its title, its notebook count and its place in the list. The row for all
 * notebooks is recognised by its reserved fid alone, and that one test switches both the fallback
 * title and the way notebooks are counted.
 */
#include "data/extensions/folder_model_extension.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/w_i18n.h"

#include <QSet>

#include <algorithm>

namespace FolderModelExtension {

WAck ackStat(const FolderModel& folder) { return WAckUtils::fromAck(folder.ack); }

QString localId(const FolderModel& folder)
{
    return folder.fid ? QString::number(*folder.fid) : QStringLiteral("null");
}

FolderModel allNotebookFolder()
{
    FolderModel folder;
    folder.fid = kAllNotebooksFid;
    return folder;
}

bool isAllNotebookFolder(const FolderModel& folder) { return localId(folder) == QString::number(kAllNotebooksFid); }

QString displayTitle(const FolderModel& folder)
{
    // A set name wins even when it is empty; only an absent one leads to the fallback texts.
    if (folder.name)
        return *folder.name;
    if (isAllNotebookFolder(folder))
        return wTr(Msg::sheetFolderAllNotebooks);
    return wTr(Msg::commonUntitled);
}

int getNotebookCount(const FolderModel& folder, const QList<NotebookModel>& notebooks)
{
    if (isAllNotebookFolder(folder))
        return int(notebooks.size());
    // Two empty optionals compare equal, so without the first test a folder lacking a fid would
    // count the notebooks that lack one too.
    return int(std::count_if(notebooks.begin(), notebooks.end(),
        [&](const NotebookModel& notebook) { return notebook.fid && notebook.fid == folder.fid; }));
}

QString displayDescription(const FolderModel& folder, const QList<NotebookModel>& notebooks)
{
    return wTrCount(Msg::sheetFolderXNotebooks, getNotebookCount(folder, notebooks));
}

int compareTo(const FolderModel& folder, const FolderModel& other)
{
    return QString::compare(folder.name.value_or(QString()), other.name.value_or(QString()), Qt::CaseSensitive);
}

QList<FolderModel> ordered(QList<FolderModel> folders)
{
    // Sorting comes before dropping duplicates, so the row kept for a repeated fid is the first by
    // name and, among equal names, the first in the input.
    std::stable_sort(folders.begin(), folders.end(),
        [](const FolderModel& a, const FolderModel& b) { return compareTo(a, b) < 0; });
    QList<FolderModel> unique;
    QSet<qint64> seen;
    for (FolderModel& folder : folders) {
        const qint64 fid = folder.fid.value_or(-1);
        if (seen.contains(fid))
            continue;
        seen.insert(fid);
        unique.append(std::move(folder));
    }
    return unique;
}

} // namespace FolderModelExtension
