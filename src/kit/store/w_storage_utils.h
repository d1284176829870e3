#pragma once

#include "kit/store/w_preferences.h"

#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <memory>
#include <optional>

// The preferences facade. `init` loads the file once (AppConfigLocation/prefs.json); reads
// then answer synchronously from memory. Every other operation used before `init` throws
// WStorageError.
class WStorageUtils {
public:
    using Json = WPreferences::Json;

    static QCoro::Task<WPreferences*> init();
    static bool isReady();
    // The default file: AppConfigLocation/prefs.json.
    static QString defaultFilePath();

    static std::optional<QString> getString(const QString& key);
    static std::optional<qint64> getInt(const QString& key);
    static std::optional<double> getDouble(const QString& key);
    static std::optional<bool> getBool(const QString& key);
    static std::optional<QStringList> getStringList(const QString& key);
    static std::optional<Json> getDynamic(const QString& key);
    // The stored text decoded as a JSON object; nothing when absent, empty, not JSON or not an object.
    static std::optional<Json> getMap(const QString& key);
    static QStringList getKeys();

    static QCoro::Task<bool> putString(const QString& key, const QString& value);
    static QCoro::Task<bool> putInt(const QString& key, qint64 value);
    static QCoro::Task<bool> putDouble(const QString& key, double value);
    static QCoro::Task<bool> putBool(const QString& key, bool value);
    static QCoro::Task<bool> putStringList(const QString& key, const QStringList& value);
    // Stores the compact JSON text of the map as a text value.
    static QCoro::Task<bool> putMap(const QString& key, const Json& map);
    static QCoro::Task<bool> remove(const QString& key);
    static QCoro::Task<bool> clear();
    static QCoro::Task<void> removeLoginId();

    static bool firstLaunch();
    static QCoro::Task<bool> setFirstLaunch();
    static qint64 processCount();
    static QCoro::Task<qint64> increaseProcessCount();

    // Tests: forget the loaded preferences, and load from another file on the next init.
    static void resetForTests(const QString& filePath = {});

private:
    static WPreferences& prefs();
    static QCoro::Task<bool> put(const QString& key, Json value);
};
