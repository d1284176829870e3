/*
 * Holds the user's settings record and the pinned feature ids, and keeps each in step with its own
 * store. Settings are read from the preferences during construction and written back by a detached
 * task on each assignment, so memory changes before the store does. Pins live in a database cache
 * row, read after a frame and rewritten on each toggle. Views learn of changes through changed(),
 * which assignSettings leaves to its caller.
 */
#include "shell/startup/settings_provider.h"

#include "data/catalog/app_message_keys.h"
#include "data/db/w_db_extension.h"
#include "kit/async/spawn.h"
#include "kit/db/w_db.h"
#include "kit/net/common_apis.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "kit/w_logger.h"

#include <nlohmann/json.hpp>

SettingsProvider::SettingsProvider(QObject* parent)
    : QObject(parent)
{
    QPointer<SettingsProvider> self(this);
    WCoreUtils::addPostFrameCallback([self](qint64) {
        if (self)
            spawn(self->loadPinnedFeatures(), QStringLiteral("SettingsProvider.pinnedFeatures"));
    });
    const auto stored = WStorageUtils::getMap(QStringLiteral("settings"));
    if (!stored)
        return;
    // Another user's record stays stored (the next set overwrites it) but is not shown.
    std::optional<qint64> storedUserId;
    if (const auto user = WStorageUtils::getMap(QStringLiteral("user"))) {
        const auto id = user->find("id");
        // A missing user record or an id that is not an integer leaves storedUserId empty.
        if (id != user->end() && id->is_number_integer())
            storedUserId = id->get<qint64>();
    }
    try {
        SettingsModel settings = SettingsModel::fromJson(*stored);
        // With user 7 stored, settings of uid 7 are taken and those of uid 8 are not; with no
        // known user id the record is taken unchecked.
        if (!storedUserId || settings.uid == storedUserId)
            m_settings = std::move(settings);
    } catch (const std::exception& error) {
        // A record that cannot be read leaves the settings empty instead of failing the
        // construction.
        WLogger(QStringLiteral("SettingsProvider")).warning(QString::fromUtf8(error.what()));
    }
}

void SettingsProvider::assignSettings(std::optional<SettingsModel> settings)
{
    m_settings = std::move(settings);
    if (m_settings)
        spawn(WStorageUtils::putMap(QStringLiteral("settings"), m_settings->toJson()),
            QStringLiteral("SettingsProvider.store"));
    else
        spawn(WStorageUtils::remove(QStringLiteral("settings")), QStringLiteral("SettingsProvider.store"));
}

void SettingsProvider::setSettings(std::optional<SettingsModel> settings)
{
    assignSettings(std::move(settings));
    // Emitted after the assignment, so listeners already read the new value.
    emit changed();
}

void SettingsProvider::clear() { setSettings(std::nullopt); }

QStringList SettingsProvider::tags() const
{
    if (!m_settings || !m_settings->data)
        return {};
    return m_settings->data->tags;
}

SettingsProvider* SettingsProvider::find() { return WKeys::find<SettingsProvider>(); }

SettingsProvider& SettingsProvider::read(const QObject* context) { return WKeys::read<SettingsProvider>(context); }

SettingsProvider& SettingsProvider::watch(QWidget* view) { return WKeys::watch<SettingsProvider>(view); }

QStringList SettingsProvider::parsePinnedFeatures(const QString& text)
{
    // The last argument makes malformed text yield a discarded value instead of an exception, and
    // the array check below then rejects it.
    const nlohmann::ordered_json value = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    if (!value.is_array())
        return {};
    QStringList ids;
    for (const auto& entry : value) {
        // One entry that is not text voids the whole list: ["a", 3] gives no pins rather than just
        // "a".
        if (!entry.is_string())
            return {};
        ids.append(QString::fromStdString(entry.get<std::string>()));
    }
    return ids;
}

QCoro::Task<void> SettingsProvider::loadPinnedFeatures()
{
    QPointer<SettingsProvider> self(this);
    std::optional<WCacheModel> row;
    try {
        QCoro::Task<std::optional<WCacheModel>> reading
            = WDbExtension::getCache(WDb::instance(), QStringLiteral("pinnedFeatures"));
        row = co_await reading;
    } catch (const std::exception& error) {
        // An unreadable store reads as no pins; nothing is shown.
        WLogger(QStringLiteral("SettingsProvider")).warning(QString::fromUtf8(error.what()));
    }
    if (!self || !row)
        co_return;
    self->m_pinnedFeatures = parsePinnedFeatures(row->value.value_or(QString()));
    emit self->changed();
}

QCoro::Task<void> SettingsProvider::toggleFeaturePinned(QString id)
{
    QPointer<SettingsProvider> self(this);
    QStringList pinned = m_pinnedFeatures;
    // Removal is tested before the limit, so a full list can still be unpinned; only a new pin is
    // refused.
    if (pinned.contains(id)) {
        pinned.removeAll(id);
    } else if (pinned.size() >= kMaxPinnedFeatures) {
        WLoadingUtils::showToast(wTr(Msg::sheetFeatureHint));
        co_return;
    } else {
        // The newest pin goes first: adding "c" to a, b gives c, a, b.
        pinned.prepend(id);
    }
    // Set before the write suspends, so a second toggle in the meantime starts from this list.
    m_pinnedFeatures = pinned;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QString& pin : pinned)
        list.push_back(pin.toStdString());
    QCoro::Task<WCacheModel> writing = WDbExtension::upsertCache(
        WDb::instance(), QStringLiteral("pinnedFeatures"), QString::fromStdString(list.dump()));
    co_await writing;
    // The provider may be gone after the write, so only locals are used until self is checked.
    const std::string joined = pinned.join(QLatin1Char(',')).toStdString();
    spawn(CommonApis::track({ { "type", joined }, { "page", "feature" }, { "payload", { { "ids", joined } } } }),
        QStringLiteral("SettingsProvider.track"));
    if (self)
        emit self->changed();
}
