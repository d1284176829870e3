/*
 * Carries the stored sources from disk to the provider in up to two parts. The static `prepare`
 * leaves a sorted list in a process-wide slot, and the next constructor empties that slot. If the
 * list covers only the notebooks of a saved head, `m_rest` holds a reading of the box, advanced by
 * `step` or run to its end by `finish`. Both end in `complete`, which emits the whole box. A null
 * `m_rest` means nothing is left to read.
 */
#include "sources/store/source_start_reading.h"

#include "kit/async/spawn.h"
#include "kit/store/w_box_head.h"
#include "kit/store/w_disk_store.h"
#include "shell/startup/first_show.h"
#include "sources/store/source_provider.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace {

// What `prepare` read, waiting for the next reading: the whole list, or the sources of the
// notebooks a saved head names.
struct SourceStart {
    QList<SourceModel> list;
    bool headOnly = false;
    QSet<qint64> wholeNotebooks;
};

std::optional<SourceStart>& sourceStorePrepared()
{
    static std::optional<SourceStart> prepared;
    return prepared;
}

// A page of the rest: a few milliseconds of reading, so that the frames keep their time.
constexpr int kSourceRestPage = 200;

} // namespace

struct SourceStartReading::Rest {
    WDiskStore<SourceModel>::Reading reading;
};

SourceStartReading::SourceStartReading(WDiskStore<SourceModel>& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    std::optional<SourceStart>& prepared = sourceStorePrepared();
    if (!prepared)
        return;
    m_prepared = std::move(prepared->list);
    if (prepared->headOnly) {
        m_wholeNotebooks = std::move(prepared->wholeNotebooks);
        m_rest = std::make_unique<Rest>(Rest { m_store.beginReading() });
        FirstShow::instance().afterFirstFrame(this, [this] { step(); });
    }
    // A moved-from optional still holds a value, so without the reset a second reading would take
    // an emptied start as a real one.
    prepared.reset();
}

// Defaulted here, where `Rest` is complete, because the `unique_ptr` member has to be able to
// delete it.
SourceStartReading::~SourceStartReading() = default;

QCoro::Task<void> SourceStartReading::prepare(std::unique_ptr<WDiskStore<SourceModel>> box)
{
    // The head the notebook store saved: its notebooks, and every source of theirs.
    const std::optional<WBoxHead> head = WBoxHead::load(QStringLiteral("home"));
    const std::optional<WBoxHead::Part> part = head ? head->part(box->boxName()) : std::nullopt;
    const std::optional<WBoxHead::Part> notebooks = head ? head->part(QStringLiteral("notebook")) : std::nullopt;
    if (part && notebooks && !part->whole()) {
        SourceStart start { {}, true, {} };
        bool complete = true;
        for (const QString& key : notebooks->keys) {
            bool number = false;
            const qint64 id = key.toLongLong(&number);
            // A key that is not a decimal number is left out, so `lacksSourcesOf` keeps reporting
            // that notebook until the rest is read.
            if (number)
                start.wholeNotebooks.insert(id);
        }
        start.list.reserve(part->keys.size());
        try {
            for (std::optional<SourceModel>& source : box->getByKeys(part->keys)) {
                // One key without a record disproves the head: with 5 keys and 4 records found,
                // the full read below runs instead.
                complete = complete && source.has_value();
                if (source)
                    start.list.append(std::move(*source));
            }
        } catch (...) {
            // Only sets the flag, since a coroutine may not `co_await` inside a handler; the full
            // read follows after it.
            complete = false;
        }
        if (complete) {
            SourceProvider::sortList(start.list);
            sourceStorePrepared() = std::move(start);
            co_return;
        }
    }
    std::vector<SourceModel> records = co_await box->getAll();
    QList<SourceModel> list = WDiskStore<SourceModel>::listOf(std::move(records));
    SourceProvider::sortList(list);
    sourceStorePrepared() = SourceStart { std::move(list), false, {} };
}

bool SourceStartReading::lacksSourcesOf(const std::optional<qint64>& notebookId) const
{
    // While the rest is unread and 7 is the only whole notebook, 7 gives false, 8 gives true, and
    // so does no id.
    return m_rest && !(notebookId && m_wholeNotebooks.contains(*notebookId));
}

void SourceStartReading::finish()
{
    if (!m_rest)
        return;
    m_rest->reading.finish();
    complete(true);
}

void SourceStartReading::drop()
{
    m_rest.reset();
    m_wholeNotebooks.clear();
}

void SourceStartReading::step()
{
    // A queued step can still arrive after `finish` or `drop` has cleared the rest.
    if (!m_rest)
        return;
    m_rest->reading.step(kSourceRestPage);
    if (!m_rest->reading.done()) {
        QMetaObject::invokeMethod(this, &SourceStartReading::step, Qt::QueuedConnection);
        return;
    }
    complete(false);
}

void SourceStartReading::complete(bool announceLater)
{
    // Taken out of the member first, so that `isWhole` is already true for the receivers of
    // `restRead` and a nested `finish` returns at once.
    const std::unique_ptr<Rest> rest = std::move(m_rest);
    m_wholeNotebooks.clear();
    std::vector<SourceModel> records;
    try {
        // Written meanwhile by another store of the box: read it again as it is now.
        if (!rest->reading.current()) {
            WDiskStore<SourceModel>::Reading again = m_store.beginReading();
            again.finish();
            records = again.take();
        } else {
            records = rest->reading.take();
        }
    } catch (...) {
        reportUncaughtError(std::current_exception(), QStringLiteral("SourceProvider.readRest"));
        return;
    }
    QList<SourceModel> list = WDiskStore<SourceModel>::listOf(std::move(records));
    records = {};
    SourceProvider::sortList(list);
    emit restRead(list, announceLater);
}
