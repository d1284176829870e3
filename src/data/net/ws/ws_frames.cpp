#include "data/net/ws/ws_frames.h"

#include "kit/w_exception.h"
#include "kit/w_json.h"
#include "kit/w_string_utils.h"

namespace {

[[noreturn]] void malformed(const char* reason)
{
    throw WException(QStringLiteral("error"), QString::fromLatin1(reason));
}

} // namespace

bool WsFrames::containsFormula(const QString& text)
{
    for (const char* mark : { "$", "\\(", "\\)", "\\[", "\\]" }) {
        if (text.contains(QLatin1String(mark)))
            return true;
    }
    return false;
}

bool WsFrames::containsCode(const QString& text)
{
    return text.contains(QLatin1Char('`'));
}

bool WsFrames::containsEmoji(const QString& text)
{
    return text.contains(QLatin1String("\\u"));
}

QString WsFrames::textOf(const Json& data)
{
    const Json* value = WJson::find(data, "data");
    if (!value)
        return {};
    return value->is_string() ? WJson::toText(*value) : WJson::textForm(*value);
}

std::vector<WsFrames::Json> WsFrames::split(const QString& message)
{
    const Json frame = WJson::parse(message);
    if (!frame.is_object())
        return {};
    const auto status = frame.find("status");
    if (status == frame.end() || !status->is_number())
        malformed("the frame's status is not a number");
    if (status->get<double>() < 0)
        return { frame };
    const auto data = frame.find("data");
    if (data == frame.end() || !data->is_object())
        malformed("the frame has no data");
    const auto type = data->find("type");
    if (type == data->end() || *type != "data")
        return { frame };

    const QString text = textOf(*data);
    if (containsFormula(text) || containsCode(text) || containsEmoji(text))
        return { frame };
    std::vector<Json> pieces;
    for (const QString& piece : WStringUtils::splitAndReserveSpace(text)) {
        Json copy = frame;
        copy["data"]["data"] = WJson::toStdString(piece);
        pieces.push_back(std::move(copy));
    }
    return pieces;
}

WsFrames::Json WsFrames::errorFrame(const QString& message)
{
    return { { "status", -1 }, { "msg", WJson::toStdString(message) } };
}

WsFrames::Json WsFrames::endFrame(qint64 stamp)
{
    return { { "status", stamp }, { "msg", "done" } };
}
