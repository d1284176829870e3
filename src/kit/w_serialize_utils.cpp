#include "kit/w_serialize_utils.h"

std::optional<WSerializeUtils::Json> WSerializeUtils::tryParse(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}
