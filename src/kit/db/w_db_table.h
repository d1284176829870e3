#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>

// A row: an object of column name → value, in column order. Values are JSON scalars: integer, real, text, null
// (booleans are stored as 0/1, binary as a BLOB).
using WDbRow = nlohmann::ordered_json;
using WDbValue = nlohmann::ordered_json;
// Values bound, in order, to the "?" placeholders of a statement.
using WDbArgs = QList<WDbValue>;

// The part of a table declaration the engine needs: its name, its creation statements and the columns they
// declare. The columns are read from the CREATE TABLE statement so that they can never drift from it; they are
// the only names a caller's map may use as column names.
class WDbTableSpec {
public:
    // Throws WException when `sql` holds no CREATE TABLE statement or a name is not a plain identifier.
    WDbTableSpec(QString name, QString sql);

    const QString& name() const { return m_name; }
    const QString& sql() const { return m_sql; }
    const QStringList& columns() const { return m_columns; }
    bool hasColumn(const QString& column) const { return m_columns.contains(column); }

    // `sql` split at every ";", each piece trimmed, empty pieces dropped.
    QStringList statements() const { return splitStatements(m_sql); }

    static QStringList splitStatements(const QString& text);
    static bool isIdentifier(const QString& name);

private:
    QString m_name;
    QString m_sql;
    QStringList m_columns;
};

// One table with the conversions between its rows and its record type `T`. Immutable once built.
template <typename T> class WDbTable : public WDbTableSpec {
public:
    using FromMap = std::function<T(const WDbRow&)>;
    using ToMap = std::function<WDbRow(const T&)>;

    WDbTable(QString name, QString sql, FromMap fromMap, ToMap toMap)
        : WDbTableSpec(std::move(name), std::move(sql))
        , m_fromMap(std::move(fromMap))
        , m_toMap(std::move(toMap))
    { }

    T fromMap(const WDbRow& row) const { return m_fromMap(row); }
    WDbRow toMap(const T& record) const { return m_toMap(record); }

private:
    FromMap m_fromMap;
    ToMap m_toMap;
};
