#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <vector>

// The frames of the streaming protocol: {status, msg, data {type, data}}.
class WsFrames {
public:
    using Json = nlohmann::ordered_json;

    static bool containsFormula(const QString& text);
    static bool containsCode(const QString& text);
    static bool containsEmoji(const QString& text);

    // The frames one server message puts into the queue: an error frame or a frame of another
    // type than "data" as it is; a "data" frame whole when its text holds a formula, code or an
    // escaped character, else one copy per character (a run of spaces is one piece). A message
    // that is not a JSON object gives none. Throws on a status that is not a number or a normal
    // frame without a data object.
    static std::vector<Json> split(const QString& message);

    // The text of a frame's data: the empty text when absent or null, a text as it is, any
    // other value in its text form.
    static QString textOf(const Json& data);

    // The client's own frames.
    static Json errorFrame(const QString& message);
    static Json endFrame(qint64 stamp);
};
