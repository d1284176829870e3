/*
 * Holds the preferences as one JSON object in memory and mirrors it to a file. load fills the
 * object, the typed reads look keys up through find and check the stored kind, and each change
 * edits the object first and then has save write all of it again. Reads therefore never touch the
 * disk, and a change made before load is lost once load runs, since that starts from an empty
 * object.
 */
#include "kit/store/w_preferences.h"

#include "kit/w_json.h"
#include "kit/w_logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const WLogger& logger()
{
    static const WLogger instance(QStringLiteral("WPreferences"));
    return instance;
}

// JSON texts are UTF-8 here, which is what toStdString yields, so keys outside ASCII survive the
// way to the file and back.
std::string preferenceKeyOf(const QString& key)
{
    return key.toStdString();
}

// Damaged files kept side by side at most.
constexpr int kPrefsMaxDamagedCopies = 10;

// "prefs.json.bad", then "prefs.json.bad.2" and so on: an earlier damaged copy may hold the only
// trace of the user's preferences. Once every name is taken, the newest copy replaces the last.
QString prefsDamagedCopyPath(const QString& path)
{
    const QString first = path + QStringLiteral(".bad");
    if (!QFileInfo::exists(first))
        return first;
    // The plain ".bad" counts as the first copy, so numbering starts at 2. With ".bad" and
    // ".bad.2" present the result is ".bad.3"; once ".bad.9" is taken, ".bad.10" is returned
    // without a check, which makes ten copies.
    for (int n = 2; n < kPrefsMaxDamagedCopies; ++n) {
        const QString name = first + QLatin1Char('.') + QString::number(n);
        if (!QFileInfo::exists(name))
            return name;
    }
    return first + QLatin1Char('.') + QString::number(kPrefsMaxDamagedCopies);
}

} // namespace

WPreferences::WPreferences(QString filePath)
    : m_path(std::move(filePath))
{ }

void WPreferences::load()
{
    // Emptied first, so the returns and failures below all leave a valid empty object, also on a
    // second load.
    m_values = Json::object();
    QFile file(m_path);
    if (!file.exists())
        return;
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("unreadable: ") + file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        file.close();
        Json parsed;
        if (WJson::tryParse(std::string_view(bytes.constData(), std::size_t(bytes.size())), parsed)
            && parsed.is_object()) {
            m_values = std::move(parsed);
            return;
        }
        problem = QStringLiteral("not a JSON object");
    }
    const QString aside = prefsDamagedCopyPath(m_path);
    // QFile::rename refuses to overwrite, so an old last copy has to go first. For a name that is
    // still free this does nothing.
    QFile::remove(aside);
    const bool moved = QFile::rename(m_path, aside);
    logger().error(QStringLiteral("preferences file ") + problem
        + (moved ? QStringLiteral(", moved aside to ") + QFileInfo(aside).fileName() : QString()));
}

// The pointer leads into m_values and is good only until the next change or load.
const WPreferences::Json* WPreferences::find(const QString& key) const
{
    const auto it = m_values.find(preferenceKeyOf(key));
    return it == m_values.end() ? nullptr : &*it;
}

std::optional<QString> WPreferences::getString(const QString& key) const
{
    const Json* value = find(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

std::optional<qint64> WPreferences::getInt(const QString& key) const
{
    const Json* value = find(key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return value->get<qint64>();
}

std::optional<double> WPreferences::getDouble(const QString& key) const
{
    const Json* value = find(key);
    // An integer is not widened: a stored 2 yields nothing here, while a real 2.0 is dumped with
    // its ".0" and so keeps its kind in the file.
    if (!value || !value->is_number_float())
        return std::nullopt;
    return value->get<double>();
}

std::optional<bool> WPreferences::getBool(const QString& key) const
{
    const Json* value = find(key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<QStringList> WPreferences::getStringList(const QString& key) const
{
    const Json* value = find(key);
    if (!value || !value->is_array())
        return std::nullopt;
    QStringList list;
    // One item that is not a text rejects the whole list. An empty array still gives an empty
    // list, not nothing.
    for (const Json& item : *value) {
        if (!item.is_string())
            return std::nullopt;
        list.append(QString::fromStdString(item.get<std::string>()));
    }
    return list;
}

std::optional<WPreferences::Json> WPreferences::getDynamic(const QString& key) const
{
    // A stored JSON null is found and returned as null, so it differs from an absent key.
    const Json* value = find(key);
    if (!value)
        return std::nullopt;
    return *value;
}

QStringList WPreferences::keys() const
{
    QStringList result;
    for (const auto& item : m_values.items())
        result.append(QString::fromStdString(item.key()));
    return result;
}

bool WPreferences::contains(const QString& key) const
{
    return find(key) != nullptr;
}

bool WPreferences::set(const QString& key, Json value)
{
    m_values[preferenceKeyOf(key)] = std::move(value);
    return save();
}

bool WPreferences::remove(const QString& key)
{
    // Erasing an absent key changes nothing, yet the file is still written, so the result tells
    // about the write and not whether the key existed.
    m_values.erase(preferenceKeyOf(key));
    return save();
}

bool WPreferences::clear()
{
    m_values = Json::object();
    return save();
}

bool WPreferences::save() const
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // The text goes to a temporary file that replaces the real one on commit, so a failure before
    // that leaves the previous preferences intact.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        logger().error(QStringLiteral("cannot write preferences: ") + file.errorString());
        return false;
    }
    // Only the owner may read what the preferences hold (login id, user record).
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Written on one line. The replace handler swaps invalid UTF-8 for a substitute character,
    // where the default one would throw.
    const std::string text = m_values.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The result needs no check: QSaveFile remembers a failed write and commit then returns false.
    file.write(text.data(), static_cast<qint64>(text.size()));
    if (!file.commit()) {
        logger().error(QStringLiteral("cannot write preferences: ") + file.errorString());
        return false;
    }
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}
