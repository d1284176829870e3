#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

// The frames of the streaming protocol: {status, msg, data {type, data}}.
class WsFrames {
public:
    using Json = nlohmann::ordered_json;

    // One server message read as a frame.
    struct Frame {
        Json json;
        // The text of a normal frame's data "data": exact to the UTF-16 unit, also where the server
        // cut a surrogate pair between two frames; the empty text when absent or null, any other
        // value in its text form. Empty for error frames.
        QString text;
    };

    static bool containsFormula(const QString& text);
    static bool containsCode(const QString& text);
    static bool containsEmoji(const QString& text);

    // Reads one server message. A JSON value that is not an object gives none. Throws on text
    // that is not JSON (or nests too deep), a status that is not a number and a normal frame
    // without a data object. A JSON escape of half a surrogate pair is accepted.
    static std::optional<Frame> read(const QString& message);

    // Whether the frame is a "data" frame whose text is handed on piece by piece: a run of spaces
    // is one piece, every other UTF-16 unit a piece of its own. A text holding a formula, code or
    // an escaped character goes on whole.
    static bool isSplit(const Frame& frame);
    // The length of the piece that starts at `from` (0 at the end): the pieces of
    // WStringUtils::splitAndReserveSpace, found one at a time so a long text is never cut up
    // in one go.
    static qsizetype pieceLength(const QString& text, qsizetype from);

    // The text of a frame's data: the empty text when absent or null, a text as it is, any
    // other value in its text form.
    static QString textOf(const Json& data);

    // The client's own frames.
    static Json errorFrame(const QString& message);
    static Json endFrame(qint64 stamp);
};
