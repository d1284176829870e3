#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

// The preferences file: one JSON object kept in memory and rewritten atomically (mode 0600) on
// every change. Integers, reals, booleans, texts and lists of texts stay distinct kinds: a read
// of another kind than the one stored yields nothing.
class WPreferences {
public:
    using Json = nlohmann::ordered_json;

    explicit WPreferences(QString filePath);

    // Reads the file. Never fails: a missing file gives empty preferences; an unreadable or
    // malformed one is moved aside (".bad") so a later write cannot destroy it, and the
    // preferences start empty.
    void load();

    const QString& filePath() const { return m_path; }

    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    std::optional<Json> getDynamic(const QString& key) const;
    QStringList keys() const;
    bool contains(const QString& key) const;

    // Each change is written through; false when the file could not be written (the value
    // is still held for this process).
    bool set(const QString& key, Json value);
    bool remove(const QString& key);
    bool clear();

private:
    const Json* find(const QString& key) const;
    bool save() const;

    QString m_path;
    Json m_values = Json::object();
};
