#pragma once

#include <QString>

// The load state of a state holder, with its whole-number form.
enum class WStat { loading = 0, error = 1, success = 2, unset = -1 };

inline int toInt(WStat stat)
{
    return static_cast<int>(stat);
}

// The value's name: "loading", "error", "success", "unset".
inline QString toString(WStat stat)
{
    switch (stat) {
    case WStat::loading:
        return QStringLiteral("loading");
    case WStat::error:
        return QStringLiteral("error");
    case WStat::success:
        return QStringLiteral("success");
    case WStat::unset:
        return QStringLiteral("unset");
    }
    return {};
}
