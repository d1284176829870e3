/*
 * Gives the whole process one WPreferences object behind static calls. init creates and loads it,
 * prefs() hands it to the other operations, and the typed writers turn their argument into a JSON
 * value and pass it to put. The file work is done synchronously inside the tasks, so they have
 * nothing to wait for.
 */
#include "kit/store/w_storage_utils.h"

#include "kit/store/w_storage_error.h"
#include "kit/w_json.h"

#include <QStandardPaths>

namespace {

const QString kStorageLoginIdKey = QStringLiteral("login_id");
const QString kFirstLaunch = QStringLiteral("s_first_launch");
const QString kProcessCount = QStringLiteral("s_process_count");

std::unique_ptr<WPreferences>& handle()
{
    static std::unique_ptr<WPreferences> prefs;
    return prefs;
}

// Outlives the preferences object, so a path set by resetForTests is still there when the next
// init builds a new one. Empty means the default file.
QString& overridePath()
{
    static QString path;
    return path;
}

} // namespace

QString WStorageUtils::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/prefs.json");
}

QCoro::Task<WPreferences*> WStorageUtils::init()
{
    if (!handle()) {
        auto prefs = std::make_unique<WPreferences>(overridePath().isEmpty() ? defaultFilePath() : overridePath());
        prefs->load();
        // Stored only after load, so isReady never reports preferences that are not loaded yet. A
        // later init skips the block and returns the same object.
        handle() = std::move(prefs);
    }
    // The handle keeps ownership; the pointer dangles after resetForTests.
    co_return handle().get();
}

bool WStorageUtils::isReady()
{
    return handle() != nullptr;
}

void WStorageUtils::resetForTests(const QString& filePath)
{
    handle().reset();
    overridePath() = filePath;
}

WPreferences& WStorageUtils::prefs()
{
    if (!handle())
        throw WStorageError(QStringLiteral("preferences used before init"));
    return *handle();
}

std::optional<QString> WStorageUtils::getString(const QString& key)
{
    return prefs().getString(key);
}
std::optional<qint64> WStorageUtils::getInt(const QString& key)
{
    return prefs().getInt(key);
}
std::optional<double> WStorageUtils::getDouble(const QString& key)
{
    return prefs().getDouble(key);
}
std::optional<bool> WStorageUtils::getBool(const QString& key)
{
    return prefs().getBool(key);
}
std::optional<QStringList> WStorageUtils::getStringList(const QString& key)
{
    return prefs().getStringList(key);
}
std::optional<WStorageUtils::Json> WStorageUtils::getDynamic(const QString& key)
{
    return prefs().getDynamic(key);
}
QStringList WStorageUtils::getKeys()
{
    return prefs().keys();
}

std::optional<WStorageUtils::Json> WStorageUtils::getMap(const QString& key)
{
    const std::optional<QString> text = getString(key);
    if (!text || text->isEmpty())
        return std::nullopt;
    // Maps are kept as text, so a value stored as a real JSON object by other means is not found
    // here: getString already yields nothing for it.
    Json decoded;
    if (!WJson::tryParse(*text, decoded) || !decoded.is_object())
        return std::nullopt;
    return decoded;
}

QCoro::Task<bool> WStorageUtils::put(const QString& key, Json value)
{
    // As this is a coroutine, the exception for a missing init is kept in the task and appears
    // when the caller awaits it, while the plain reads throw at once.
    co_return prefs().set(key, std::move(value));
}

QCoro::Task<bool> WStorageUtils::putString(const QString& key, const QString& value)
{
    return put(key, Json(value.toStdString()));
}

QCoro::Task<bool> WStorageUtils::putInt(const QString& key, qint64 value)
{
    return put(key, Json(value));
}
QCoro::Task<bool> WStorageUtils::putDouble(const QString& key, double value)
{
    return put(key, Json(value));
}
QCoro::Task<bool> WStorageUtils::putBool(const QString& key, bool value)
{
    return put(key, Json(value));
}

QCoro::Task<bool> WStorageUtils::putStringList(const QString& key, const QStringList& value)
{
    Json list = Json::array();
    for (const QString& item : value)
        list.push_back(item.toStdString());
    return put(key, std::move(list));
}

QCoro::Task<bool> WStorageUtils::putMap(const QString& key, const Json& map)
{
    // The dumped text becomes a JSON string and is not parsed again: {"a":1} is stored as a text
    // of seven characters, which getMap decodes.
    return put(key, Json(map.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

QCoro::Task<bool> WStorageUtils::remove(const QString& key)
{
    co_return prefs().remove(key);
}

QCoro::Task<bool> WStorageUtils::clear()
{
    co_return prefs().clear();
}

QCoro::Task<void> WStorageUtils::removeLoginId()
{
    co_await remove(kStorageLoginIdKey);
}

bool WStorageUtils::firstLaunch()
{
    // An absent flag counts as a first launch; setFirstLaunch stores false, and from then on this
    // answers false.
    return getBool(kFirstLaunch).value_or(true);
}

QCoro::Task<bool> WStorageUtils::setFirstLaunch()
{
    return putBool(kFirstLaunch, false);
}

qint64 WStorageUtils::processCount()
{
    return getInt(kProcessCount).value_or(0);
}

QCoro::Task<qint64> WStorageUtils::increaseProcessCount()
{
    // With nothing stored the count is 0, so the first call stores and returns 1. The new count is
    // returned even when the file could not be written, as memory holds it anyway.
    const qint64 next = processCount() + 1;
    co_await putInt(kProcessCount, next);
    co_return next;
}
