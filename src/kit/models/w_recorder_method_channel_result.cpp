/*
 * Decodes a recorder channel reply from a JSON map or text, formats it as text and recognises
 * error replies by their type. Both ways of decoding pass through the same field table, which
 * rejects a reply lacking its type or message but accepts one without data.
 */
#include "kit/models/w_recorder_method_channel_result.h"

#include "kit/models/w_record_codec.h"

namespace {

// The entry is nullptr both for a missing key and for JSON null, so either one throws. The error
// starts with an empty path because wCustom puts the field's key in front of it.
void requireText(const WJson::Json* entry, QString& out)
{
    if (!entry)
        throw WJsonDecodeError(QString(), QStringLiteral("required"));
    out = WJson::toText(*entry);
}

const WRecordCodec<WRecorderMethodChannelResult>& recorderResultCodec()
{
    using Result = WRecorderMethodChannelResult;
    static const WRecordCodec<Result> recorderResultCodec({
        wCustom<Result>("type", [](const WJson::Json* entry, Result& result) { requireText(entry, result.type); }, {}),
        wField("data", &Result::data),
        wCustom<Result>(
            "message", [](const WJson::Json* entry, Result& result) { requireText(entry, result.message); }, {}),
    });
    return recorderResultCodec;
}

} // namespace

OSTREL_RECORD_FROM_JSON(WRecorderMethodChannelResult, recorderResultCodec)

WRecorderMethodChannelResult WRecorderMethodChannelResult::fromRawJson(const QString& text)
{
    // Text that holds something other than a map is rejected by the codec's own requireObject, so
    // no check is needed here.
    return fromJson(WJson::parse(text));
}

QString WRecorderMethodChannelResult::toString() const
{
    // Absent data is printed as the word null.
    const QString dataText = data ? WJson::textForm(data->json()) : QStringLiteral("null");
    return QStringLiteral("MethodChannelResult{type: ") + type + QStringLiteral(", data: ") + dataText
        + QStringLiteral(", message: ") + message + QLatin1Char('}');
}

namespace WRecorderMethodChannelResultExtension {

bool isError(const WRecorderMethodChannelResult& result)
{
    // The comparison is exact and case-sensitive: "Error" does not count.
    return result.type == QLatin1String("error");
}

} // namespace WRecorderMethodChannelResultExtension
