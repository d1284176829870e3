#pragma once

#include "data/models/note_model.h"
#include "kit/theme/w_color.h"
#include "ui_kit/controls/w_context_menu.h"

#include <QList>
#include <QString>

// What a note card shows, resolved from the note alone: the card widget only draws these.
namespace TNoteCardValues {

enum class Body {
    nothing,
    question, // the first flash card's or quiz question's text
    image, // the mind-map image of a mind map or chart
    errorText, // a podcast or short video that failed
    podcast, // player and script lines
    shortVideo, // thumbnail and summary
    todo,
    summaryMarkdown, // summary family: Markdown in the content style with link and highlight colours
    markdown, // any other note with text
};

struct Footer {
    QLatin1StringView textKey; // "common.play_all" or "common.view_more"
    bool pinned = false;
    bool showExport = true;
    bool showCopy = true;
    bool operator==(const Footer&) const = default;
};

// A podcast or short video still produced, or a text note still generated.
bool loading(NoteModel& note);
// Podcasts, rough notes and short videos are built afresh when their loading ends; every other
// card keeps its identity by the note's id.
QString tileKey(NoteModel& note);

WColor titleColor(const NoteModel& note, bool light);
Body bodyKind(NoteModel& note);
// The preview text of a question body; empty when the first card or question has none.
QString questionText(NoteModel& note);
// The error text of a failed podcast or short video: the payload's message, else the generic one.
QString errorText(NoteModel& note);
Footer footer(const NoteModel& note);

// "s<stat>_l<local>_v<v2>": notes with the same key share one menu.
QString menuKey(const NoteModel& note);
// The context menu. Lists are built once per key for the whole process and then shared; a
// podcast or short video being produced offers only "refresh", which is never kept.
QList<WContextMenuItemV2> menuItems(NoteModel& note);
bool menuMemoized(const QString& key);

} // namespace TNoteCardValues
