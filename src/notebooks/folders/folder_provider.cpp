/*
 * Keeps the user's folders in an ordered list in memory, in the local database and on the server.
 * A change is written locally first with `ack` 1, shown, and then sent in the background; success
 * sets `ack` to 0. A deletion negates the row's `uid`, which hides it from `reload` until the
 * server confirms and the row is erased. `fid` identifies a folder within the list, `id` is its
 * local row and `rid` its server row. Coroutines hold a guarded pointer to the provider where they
 * use it after a wait, since it may be destroyed meanwhile.
 */
#include "notebooks/folders/folder_provider.h"

#include "data/catalog/app_message_keys.h"
#include "data/db/db_tables.h"
#include "data/extensions/folder_model_extension.h"
#include "data/net/rest/resource_apis.h"
#include "kit/async/spawn.h"
#include "kit/db/w_db.h"
#include "kit/kit_message_keys.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "kit/w_logger.h"
#include "kit/w_number_utils.h"
#include "ui_kit/sheets/rename_sheet.h"

#include <nlohmann/json.hpp>

#include <QPointer>
#include <QSet>

#include <cstdlib>
#include <memory>

namespace {

using Json = nlohmann::ordered_json;

const WLogger& folderLog()
{
    static const WLogger logger(QStringLiteral("FolderProvider"));
    return logger;
}

// The absolute value of the signed-in user's id; -1 counts when nobody is loaded.
qint64 folderUserId()
{
    const WUserProvider* users = WUserProvider::find();
    // With nobody loaded the result is 1, so such folders are stored under `uid` 1 and marked as
    // deleted with -1.
    const qint64 id = users && users->user() && users->user()->id ? *users->user()->id : -1;
    return std::llabs(id);
}

// The row as the server receives it: no local id, owner, times or server id.
Json folderServerBody(const FolderModel& folder)
{
    Json body = folder.toJson();
    for (const char* key : { "id", "uid", "created_time", "updated_time", "rid" })
        body.erase(key);
    return body;
}

Json folderIdArray(const QList<FolderModel>& folders)
{
    Json ids = Json::array();
    // A folder without a local id is entered as -1, so the array stays as long as the list.
    for (const FolderModel& folder : folders)
        ids.push_back(folder.id.value_or(-1));
    return ids;
}

} // namespace

FolderProvider::FolderProvider(QObject* parent)
{
    setParent(parent);
}

FolderProvider::~FolderProvider() = default;

FolderProvider* FolderProvider::find()
{
    return WKeys::find<FolderProvider>();
}

FolderProvider& FolderProvider::read(const QObject* context)
{
    return WKeys::read<FolderProvider>(context);
}

// Length is tested first, and a name of exactly `kMaxNameLength` UTF-16 units passes. The
// comparison is exact, so "Work" and "work" may stand side by side. No value means the name is
// accepted.
std::optional<QLatin1StringView> FolderProvider::nameRefusal(const QString& name, const QList<FolderModel>& folders)
{
    if (name.size() > kMaxNameLength)
        return Msg::sheetFolderNameIsTooLong;
    for (const FolderModel& folder : folders)
        if (folder.name == name)
            return Msg::sheetFolderNameToken;
    return std::nullopt;
}

void FolderProvider::setList(QList<FolderModel> folders)
{
    // Additions, renames and reloads replace the list through here to restore its order. Removing
    // entries keeps the order and can work on the list directly.
    m_list = FolderModelExtension::ordered(std::move(folders));
}

QCoro::Task<void> FolderProvider::reload()
{
    // Matching the positive id leaves out rows marked as deleted, whose `uid` is negative.
    Json where;
    where["uid"] = folderUserId();
    const QList<FolderModel> rows = co_await WDb::instance().getAllByMap(dbFolderTable(), where);
    setList(rows);
}

QCoro::Task<void> FolderProvider::init()
{
    QPointer<FolderProvider> self(this);
    co_await reload();
    if (!self)
        co_return;
    // Deletions left from an earlier run are sent on a later tick, so listeners get the loaded
    // list without waiting for the network. The provider may be gone by then, hence the guarded
    // pointer.
    spawn(WCoreUtils::nextTick([self] {
        if (self)
            spawn(self->pushLocalDeletions(), QStringLiteral("FolderProvider.pushLocalDeletions"));
    }),
        QStringLiteral("FolderProvider.nextTick"));
    emit changed();
}

QCoro::Task<std::optional<QString>> FolderProvider::askName(QWidget* context, QString title, QString initialText)
{
    QPointer<FolderProvider> self(this);
    // The sheet is built after its callback, which closes it with the accepted name.
    auto sheetRef = std::make_shared<QPointer<QWidget>>();
    auto* sheet = new RenameSheet({ .title = std::move(title),
        .label = wTr(Msg::sheetFolderFolderName),
        .initialText = std::move(initialText),
        .placeholder = wTr(Msg::sheetFolderFolderNamePlaceholder),
        .requiredMessage = wTr(Msg::sheetFolderFolderNameIsRequired),
        .confirmLabel = wTr(Msg::commonSave),
        .onSubmit = [self, sheetRef](const QString& text) {
            // The guarded pointer also turns null if the sheet has been destroyed, so a late
            // submit does nothing.
            if (!self || !*sheetRef)
                return;
            // A refusal keeps the sheet open so the user can correct the name.
            if (const std::optional<QLatin1StringView> refusal = nameRefusal(text, self->m_list)) {
                WLoadingUtils::showToast(wTr(*refusal));
                return;
            }
            // The popped value becomes the result awaited below.
            WNavigatorUtils::safePop(*sheetRef, QVariant(text));
        } });
    *sheetRef = sheet;
    const std::optional<QVariant> result = co_await WNavigatorUtils::showModalBottomSheet(context, sheet);
    // A dismissed sheet yields no value or one that is not a string; both count as cancelled.
    if (!result || result->typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return result->toString();
}

QCoro::Task<std::optional<FolderModel>> FolderProvider::addFolder(QWidget* context)
{
    QPointer<FolderProvider> self(this);
    const std::optional<QString> name = co_await askName(context, wTr(Msg::pageFolderNewFolder), QString());
    if (!self || !name)
        co_return std::nullopt;
    co_return co_await create(*name);
}

QCoro::Task<void> FolderProvider::add(QWidget* context)
{
    co_await addFolder(context);
}

// Returns once the row is stored locally, without waiting for the server. The random `fid` gives
// the folder an identity that does not depend on either database.
QCoro::Task<FolderModel> FolderProvider::create(QString name)
{
    QPointer<FolderProvider> self(this);
    FolderModel folder;
    folder.fid = WNumberUtils::instance().randomInt();
    folder.uid = folderUserId();
    folder.name = name;
    folder.ack = 1;
    WDb& db = WDb::instance();
    const qint64 id = co_await db.insert(folder, dbFolderTable());
    // Reading the row back puts the stored values in the list. If it cannot be found, the local
    // copy is used with its new id.
    const std::optional<FolderModel> stored = co_await db.getById(id, dbFolderTable());
    if (stored) {
        folder = *stored;
    } else {
        folder.id = id;
    }
    // The row is already stored, so the caller still gets it when the provider has gone; only the
    // list, the push and the signal are skipped.
    if (!self)
        co_return folder;
    QList<FolderModel> folders = m_list;
    folders.append(folder);
    setList(folders);
    spawn(pushPending(), QStringLiteral("FolderProvider.push"));
    emit changed();
    co_return folder;
}

QCoro::Task<void> FolderProvider::rename(QWidget* context, FolderModel folder)
{
    QPointer<FolderProvider> self(this);
    const QString current = FolderModelExtension::displayTitle(folder);
    const std::optional<QString> name = co_await askName(context, wTr(Msg::sheetFolderNameYourFolder), current);
    // An unchanged title causes no write and no request.
    if (!self || !name || *name == current)
        co_return;
    co_await applyName(folder, *name);
}

QCoro::Task<void> FolderProvider::applyName(FolderModel folder, QString name)
{
    QPointer<FolderProvider> self(this);
    folder.name = name;
    folder.ack = 1;
    // Only these two columns are written, so the update leaves the stored `rid` alone. Setting
    // `ack` back to 1 makes `pushPendingOnce` pick the folder up again.
    Json fields;
    fields["name"] = name.toStdString();
    fields["ack"] = 1;
    co_await WDb::instance().updateById(fields, folder.id.value_or(-1), dbFolderTable());
    if (!self)
        co_return;
    QList<FolderModel> folders = m_list;
    for (FolderModel& entry : folders)
        if (entry.fid == folder.fid)
            entry = folder;
    setList(folders);
    spawn(pushPending(), QStringLiteral("FolderProvider.push"));
    emit changed();
}

// True means the user confirmed and the local removal is done; the server's answer may still be
// outstanding.
QCoro::Task<bool> FolderProvider::deleteFolder(QWidget* context, FolderModel folder)
{
    QPointer<FolderProvider> self(this);
    WConfirmDialogOptions options;
    options.title
        = wTr(Msg::commonDeleteXQuestionMask, { { QStringLiteral("x"), FolderModelExtension::displayTitle(folder) } });
    options.description = wTr(Msg::commonActionCannotBeUndone);
    QCoro::Task<bool> asking = WPageUtils::showCenterConfirmDialog(context, std::move(options));
    const bool confirmed = co_await asking;
    if (!self || !confirmed)
        co_return false;
    co_await removeConfirmed(folder);
    co_return true;
}

QCoro::Task<void> FolderProvider::remove(QWidget* context, FolderModel folder)
{
    co_await deleteFolder(context, folder);
}

QCoro::Task<void> FolderProvider::removeConfirmed(FolderModel folder)
{
    QPointer<FolderProvider> self(this);
    // A view may hold the row from before its push answered: the list knows the server id.
    for (const FolderModel& entry : std::as_const(m_list))
        if (entry.fid == folder.fid)
            folder = entry;
    folder.ack = 1;
    // Owner 7 becomes -7. Taking the absolute value first keeps an already negative owner
    // negative, so marking twice does not undo the deletion.
    folder.uid = -std::llabs(folder.uid.value_or(-1));
    // Taken out before the first wait, so a push that starts meanwhile does not collect this
    // folder.
    m_list.removeIf([&](const FolderModel& entry) { return entry.fid == folder.fid; });
    Json fields;
    fields["ack"] = 1;
    fields["uid"] = *folder.uid;
    co_await WDb::instance().updateById(fields, folder.id.value_or(-1), dbFolderTable());
    // Without a `rid` there is nothing to ask of the server yet. If a create is still running,
    // `pushPendingOnce` stores the `rid` on the marked row, and `pushLocalDeletions` can send it
    // at the next `init`.
    if (folder.rid) {
        const qint64 rid = *folder.rid;
        const qint64 id = folder.id.value_or(-1);
        // Both ids are captured by value because this task may outlive the provider.
        spawn(
            [rid, id]() -> QCoro::Task<void> {
                try {
                    Json body;
                    body["id"] = rid;
                    co_await FolderApis::remove(body);
                } catch (...) {
                    // The marked row is sent again by the next start.
                    folderLog().warning(
                        QStringLiteral("failed to delete folder: ") + describeError(std::current_exception()));
                    co_return;
                }
                // Erased only after the server has agreed; erasing earlier would lose the mark
                // that lets a failed deletion be repeated.
                co_await WDb::instance().deleteById(id, dbFolderTable());
            },
            QStringLiteral("FolderProvider.delete"));
    }
    if (self)
        emit changed();
}

QCoro::Task<void> FolderProvider::deleteList()
{
    QPointer<FolderProvider> self(this);
    // The snapshot fixes which rows are meant, both for marking them now and for erasing them
    // after the server answers.
    const QList<FolderModel> folders = m_list;
    const Json ids = folderIdArray(folders);
    Json fields;
    // For user 7 all these rows get `uid` -7 in one update, the same mark a single deletion
    // leaves.
    fields["uid"] = -folderUserId();
    fields["ack"] = 1;
    Json where;
    where["id"] = ids;
    co_await WDb::instance().updateByMap(fields, dbFolderTable(), where);
    const bool anyOnServer
        = std::any_of(folders.begin(), folders.end(), [](const FolderModel& folder) { return bool(folder.rid); });
    // If no folder has reached the server, no request is made and the rows simply stay marked.
    if (anyOnServer) {
        spawn(
            [ids]() -> QCoro::Task<void> {
                try {
                    co_await FolderApis::removeList(0, Json::object());
                } catch (...) {
                    folderLog().warning(
                        QStringLiteral("failed to delete all folders: ") + describeError(std::current_exception()));
                    // The rows keep their negative owner and `ack` 1, so those with a `rid` can be
                    // sent again by `pushLocalDeletions`.
                    co_return;
                }
                Json where;
                where["id"] = ids;
                co_await WDb::instance().deleteByMap(dbFolderTable(), where);
            },
            QStringLiteral("FolderProvider.deleteList"));
    }
    if (!self)
        co_return;
    m_list.clear();
    emit changed();
}

QCoro::Task<void> FolderProvider::syncFolderWithRemote()
{
    QPointer<FolderProvider> self(this);
    try {
        // Fetched before anything is erased, so a failed request leaves the local rows as they
        // were.
        const QList<FolderModel> remote = co_await FolderApis::getList();
        QList<FolderModel> rows;
        rows.reserve(remote.size());
        for (FolderModel row : remote) {
            // The server's id moves to `rid`: a row arriving with id 42 is stored with `rid` 42,
            // no local id and `ack` 0.
            row.rid = row.id;
            row.id.reset();
            row.ack = 0;
            rows.append(row);
        }
        WDb& db = WDb::instance();
        // Only rows in the list are erased. Those marked as deleted are not in it, so they keep
        // their marks.
        if (self && !m_list.isEmpty()) {
            QList<qint64> ids;
            for (const FolderModel& folder : std::as_const(m_list))
                ids.append(folder.id.value_or(-1));
            co_await db.deleteByIds(ids, dbFolderTable());
        }
        co_await db.batchInsert(rows, dbFolderTable());
        if (!self)
            co_return;
        // The new rows have no local ids in memory, so the list is read back from the database.
        co_await reload();
        if (self)
            emit changed();
    } catch (...) {
        folderLog().warning(
            QStringLiteral("failed to sync folder with remote: ") + describeError(std::current_exception()));
    }
}

// Keeps pushes from overlapping, because two passes at once could create the same folder twice on
// the server. Calls made during a pass are merged: three of them lead to one further pass, not
// three.
QCoro::Task<void> FolderProvider::pushPending()
{
    if (m_pushing) {
        m_pushAgain = true;
        co_return;
    }
    QPointer<FolderProvider> self(this);
    m_pushing = true;
    do {
        // Cleared before the pass, so a call that arrives while it runs is noticed by the loop
        // condition.
        m_pushAgain = false;
        co_await pushPendingOnce();
        // After destruction neither flag may be touched, so this returns without resetting
        // `m_pushing`.
        if (!self)
            co_return;
    } while (m_pushAgain);
    m_pushing = false;
}

QCoro::Task<void> FolderProvider::pushPendingOnce()
{
    QPointer<FolderProvider> self(this);
    // The loop below waits between folders and the list may change meanwhile, so it walks over a
    // copy.
    QList<FolderModel> pending;
    for (const FolderModel& folder : std::as_const(m_list))
        if (FolderModelExtension::ackStat(folder) == WAck::pending)
            pending.append(folder);
    WDb& db = WDb::instance();
    for (const FolderModel& folder : std::as_const(pending)) {
        const qint64 id = folder.id.value_or(-1);
        try {
            qint64 rid = 0;
            // No `rid` means the server has not confirmed this folder yet, so it is created;
            // otherwise it is updated.
            if (!folder.rid) {
                const FolderModel created = co_await FolderApis::create(folderServerBody(folder));
                rid = created.id.value_or(-1);
            } else {
                rid = *folder.rid;
                Json body = folderServerBody(folder);
                // `folderServerBody` strips every id, so the server's own id is put back to say
                // which folder to update.
                body["id"] = rid;
                co_await FolderApis::update(std::move(body));
            }
            // The row may have been deleted or renamed while the request ran: then it stays pending
            // so that the deletion or the new name is sent next.
            const std::optional<FolderModel> row = co_await db.getById(id, dbFolderTable());
            // If "Work" was sent and the row now says "Jobs", or its `uid` is now -7, `ack` stays
            // 1. A row that is no longer found does not count as changed.
            const bool changedMeanwhile = row && (row->uid.value_or(-1) < 0 || row->name != folder.name);
            Json fields;
            // Stored even when the row changed meanwhile, so that a waiting deletion has a server
            // id to name.
            fields["rid"] = rid;
            if (!changedMeanwhile)
                fields["ack"] = 0;
            co_await db.updateById(fields, id, dbFolderTable());
            if (!self)
                co_return;
            // Searched again by local id, since the list may have been reordered or shortened
            // during the waits.
            for (FolderModel& entry : m_list) {
                if (entry.id != folder.id)
                    continue;
                entry.rid = rid;
                if (!changedMeanwhile)
                    entry.ack = 0;
            }
        } catch (...) {
            // The failed folder keeps `ack` 1 for the next push, and the loop goes on with the
            // following one.
            folderLog().warning(QStringLiteral("failed to sync folder: ") + describeError(std::current_exception()));
        }
        if (!self)
            co_return;
    }
}

QCoro::Task<void> FolderProvider::pushLocalDeletions()
{
    try {
        const qint64 userId = folderUserId();
        Json where;
        where["uid"] = -userId;
        where["ack"] = 1;
        const QList<FolderModel> marked = co_await WDb::instance().getAllByMap(dbFolderTable(), where);
        QList<FolderModel> sendable;
        // Owner 7 is marked as -7 and passes. The bound below -1 leaves out rows marked while
        // nobody was loaded, and rows without a `rid` have nothing to delete on the server.
        for (const FolderModel& folder : marked)
            if (folder.rid && folder.uid.value_or(0) < -1 && FolderModelExtension::ackStat(folder) == WAck::pending)
                sendable.append(folder);
        // Returning here avoids a removal request with an empty id list.
        if (sendable.isEmpty())
            co_return;
        Json rids = Json::array();
        QList<qint64> ids;
        for (const FolderModel& folder : std::as_const(sendable)) {
            // The two lists serve different sides: `rids` name the folders to the server, `ids`
            // the local rows.
            rids.push_back(*folder.rid);
            ids.append(folder.id.value_or(-1));
        }
        Json body;
        body["ids"] = rids;
        co_await FolderApis::removeList(0, body);
        // Reached only when the request did not throw; after a failure the marks remain for the
        // next `init`.
        co_await WDb::instance().deleteByIds(ids, dbFolderTable());
    } catch (...) {
        folderLog().warning(
            QStringLiteral("failed to sync local deleted folder: ") + describeError(std::current_exception()));
    }
}
