/*
 * Turns the SQL text of a table declaration into checked names. The constructor tests the table
 * name, splits the text into statements, finds the first CREATE TABLE among them and collects the
 * column names it declares. Such names go into SQL statements as text, where no parameter can be
 * bound, so a name that fails the identifier test ends construction with a WException.
 */
#include "kit/db/w_db_table.h"

#include "kit/w_exception.h"

#include <QRegularExpression>

namespace {

[[noreturn]] void refuse(const QString& table, const QString& why)
{
    throw WException(QStringLiteral("error"), QStringLiteral("Invalid table declaration %1: %2").arg(table, why));
}

// Column definitions of a CREATE TABLE statement: the pieces between its outer parentheses, split at the commas
// that are not nested inside other parentheses.
QStringList columnDefinitions(const QString& statement)
{
    // The first "(" and the last ")" bound the column list, and commas split it only at depth 0:
    // `id INTEGER, price DECIMAL(10,2), UNIQUE (id, price)` gives three pieces, not five.
    const qsizetype open = statement.indexOf(QLatin1Char('('));
    const qsizetype close = statement.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open)
        return {};
    QStringList pieces;
    int depth = 0;
    qsizetype start = open + 1;
    for (qsizetype i = open + 1; i < close; ++i) {
        const QChar c = statement.at(i);
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            pieces.append(statement.mid(start, i - start).trimmed());
            start = i + 1;
        }
    }
    // The last definition has no comma after it, so the loop leaves it to be added here.
    pieces.append(statement.mid(start, close - start).trimmed());
    return pieces;
}

} // namespace

QStringList WDbTableSpec::splitStatements(const QString& text)
{
    QStringList statements;
    for (const QString& piece : text.split(QLatin1Char(';'))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            statements.append(trimmed);
    }
    return statements;
}

bool WDbTableSpec::isIdentifier(const QString& name)
{
    // ASCII letters, digits and underscores, with no digit first: `updated_time` passes, `2fa` and
    // `a-b` do not.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return pattern.match(name).hasMatch();
}

WDbTableSpec::WDbTableSpec(QString name, QString sql)
    : m_name(std::move(name))
    , m_sql(std::move(sql))
{
    if (!isIdentifier(m_name))
        refuse(m_name, QStringLiteral("bad table name"));
    static const QRegularExpression createTable(
        QStringLiteral("^CREATE\\s+TABLE\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QStringList constraints { QStringLiteral("PRIMARY"), QStringLiteral("UNIQUE"), QStringLiteral("CHECK"),
        QStringLiteral("FOREIGN"), QStringLiteral("CONSTRAINT") };
    // Compiled once: every table of the database is described at start.
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    for (const QString& statement : statements()) {
        if (!createTable.match(statement).hasMatch())
            continue;
        for (const QString& definition : columnDefinitions(statement)) {
            const QString column = definition.section(spaces, 0, 0);
            // A definition such as `PRIMARY KEY (a, b)` opens with a keyword and declares no
            // column; upper-casing the word lets lower-case SQL match as well.
            if (constraints.contains(column.toUpper()))
                continue;
            if (!isIdentifier(column))
                refuse(m_name, QStringLiteral("bad column name"));
            m_columns.append(column);
        }
        // Later statements, such as indexes, add no columns.
        break;
    }
    if (m_columns.isEmpty())
        refuse(m_name, QStringLiteral("no CREATE TABLE statement"));
}
