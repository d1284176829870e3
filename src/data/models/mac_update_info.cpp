/*
 * Decodes the answer of an update check; there is no encoder. Each key passes through a small
 * conversion that turns a missing or unsuitable value into a default, so one odd value costs its
 * own field and leaves the others usable. A missing key arrives as a null pointer, which is tested
 * before the value is read.
 */
#include "data/models/mac_update_info.h"

#include "kit/models/w_record_codec.h"

#include <QRegularExpression>

namespace {

using WJson::Json;
using M = MacUpdateInfo;

bool isTrue(const Json* entry)
{
    // The type test must precede get, which throws on a value of another type; the text "true"
    // therefore gives false.
    return entry && entry->is_boolean() && entry->get<bool>();
}

QString textOr(const Json* entry, const QString& fallback)
{
    return entry ? WJson::textForm(*entry) : fallback;
}

qint64 decimalOrZero(const Json* entry)
{
    if (!entry)
        return 0;
    // The pattern is stricter than toLongLong, which tolerates surrounding spaces: " 42" gives 0
    // here, and so does "12.5".
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = WJson::textForm(*entry);
    if (!decimal.match(text).hasMatch())
        return 0;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    // Digits alone do not guarantee a fit: 9223372036854775808 is one above the qint64 maximum, so
    // ok is false and the result is 0.
    return ok ? number : 0;
}

const WRecordCodec<M>& macUpdateInfoCodec()
{
    static const WRecordCodec<M> macUpdateInfoCodec({
        wCustom<M>("has_update", [](const Json* entry, M& info) { info.has_update = isTrue(entry); }, {}),
        wCustom<M>(
            "latest_version", [](const Json* entry, M& info) { info.latest_version = textOr(entry, QString()); }, {}),
        wCustom<M>("latest_build", [](const Json* entry, M& info) { info.latest_build = decimalOrZero(entry); }, {}),
        wCustom<M>("force_update", [](const Json* entry, M& info) { info.force_update = isTrue(entry); }, {}),
        wCustom<M>(
            "download_url", [](const Json* entry, M& info) { info.download_url = textOr(entry, QString()); }, {}),
        wCustom<M>("release_notes",
            [](const Json* entry, M& info) {
                // Absent notes stay distinct from empty ones, unlike the version and URL, which
                // fall back to an empty string.
                info.release_notes = entry ? std::optional(WJson::textForm(*entry)) : std::nullopt;
            },
            {}),
    });
    return macUpdateInfoCodec;
}

} // namespace

OSTREL_RECORD_FROM_JSON(MacUpdateInfo, macUpdateInfoCodec)
