/*
 * Keeps one table, shared by the whole process, from a key to a view and its seek function, so
 * that a link can move a player it holds no pointer to. Attaching replaces the key's previous
 * holder.
 */
#include "sources/brief/source_seek_targets.h"

#include <QHash>
#include <QObject>
#include <QPointer>

namespace {

struct SeekTargetEntry {
    QPointer<QObject> owner;
    SourceSeekTargets::Seek seek;
};

QHash<QString, SeekTargetEntry>& seekTargetTable()
{
    static QHash<QString, SeekTargetEntry> table;
    return table;
}

} // namespace

void SourceSeekTargets::attach(const QString& key, QObject* owner, Seek seek)
{
    if (key.isEmpty() || !owner)
        return;
    seekTargetTable().insert(key, { owner, std::move(seek) });
    // This connection survives a takeover: if B replaced A under the key, A's later destruction
    // calls detach with A's address, which does not match B, so B stays registered.
    QObject::connect(owner, &QObject::destroyed, owner, [key, owner] { detach(key, owner); });
}

void SourceSeekTargets::detach(const QString& key, const QObject* owner)
{
    auto& table = seekTargetTable();
    const auto it = table.constFind(key);
    // A destroyed owner's QPointer is already null: compare the raw address kept in the lambda.
    if (it != table.constEnd() && (it->owner.isNull() || it->owner.data() == owner))
        table.erase(it);
}

bool SourceSeekTargets::seek(const QString& key, qint64 seconds)
{
    const auto it = seekTargetTable().constFind(key);
    if (it == seekTargetTable().constEnd() || it->owner.isNull() || !it->seek)
        return false;
    it->seek(seconds);
    return true;
}

QObject* SourceSeekTargets::owner(const QString& key)
{
    return seekTargetTable().value(key).owner.data();
}
