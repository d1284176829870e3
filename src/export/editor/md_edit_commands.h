#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// One change of the editor's text: [from, to) becomes `replacement`, then [selStart, selEnd)
// is selected (a caret when equal). Positions count UTF-16 units of the whole text.
struct MdEdit {
    int from = 0;
    int to = 0;
    QString replacement;
    int selStart = 0;
    int selEnd = 0;
    bool operator==(const MdEdit&) const = default;
};

// What each formatting command of the Markdown editor does to the text around the caret or the
// selection, as plain text in and one edit out, so the rest of the note is never rewritten.
namespace MdEditCommands {

// The edit of `method` over the text with [selStart, selEnd) selected; none for commands that
// leave the text as it is ("focus", "hideKeyboard", "applyStyles") and unknown methods.
std::optional<MdEdit> plan(
    const QString& method, const QString& text, int selStart, int selEnd, const QVariantMap& payload = {});

QString applied(const QString& text, const MdEdit& edit);

} // namespace MdEditCommands
