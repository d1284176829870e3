#pragma once

#include "kit/w_exception.h"

// A failure reported by SQLite. `message` is the engine's own text (e.g. "no such table: x"), `details` the
// statement that failed; the statement never holds values, which are always bound.
class WDbException : public WException {
public:
    WDbException(int code, QString message, QString sql)
        : WException(QStringLiteral("error"), std::move(message), sql.isEmpty() ? std::nullopt : std::optional(sql))
        , code(code)
        , sql(std::move(sql))
    { }

    // The extended SQLite result code.
    int code;
    QString sql;
};
