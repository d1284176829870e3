/*
 * Unwraps a popped route's QVariant into the type its pusher asked for, without converting: a
 * stored int asked for as QString throws.
 */
#pragma once

#include "kit/w_exception.h"

#include <QMetaType>

template <typename T> std::optional<T> wRouteResultAs(const std::optional<QVariant>& result)
{
    if constexpr (std::is_same_v<T, QVariant>) {
        return result;
    } else {
        /* Tested before the type, so a route closed without a value gives nullopt instead of a
           type error. */
        if (!result || !result->isValid())
            return std::nullopt;
        if (result->metaType() != QMetaType::fromType<T>())
            throw WException(QStringLiteral("typeError"),
                QStringLiteral("A route result of type %1 is not a %2")
                    .arg(QString::fromLatin1(result->metaType().name()),
                        QString::fromLatin1(QMetaType::fromType<T>().name())));
        return result->value<T>();
    }
}
