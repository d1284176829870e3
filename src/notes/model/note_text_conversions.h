#pragma once

#include "data/models/note_model.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <optional>

// Every way a note leaves the app as text: the clipboard text and HTML, the e-mail HTML, the
// plain text export, the PDF Markdown and the quiz PDF's line blocks. Each renders the note's
// payload by its kind; none fails (undecodable payloads render as empty).
namespace NoteSharing {

QString getContentToCopy(NoteModel& note, bool withWatermark = false);
// None for an empty text, a to-do, flash-card or quiz note, or when conversion fails.
QCoro::Task<std::optional<QString>> getContentToCopyHtml(NoteModel note);
// The same with the watermark header as asked, as a page styled by its own sheet.
QCoro::Task<std::optional<QString>> getContentToExportHtml(NoteModel note, bool withWatermark);
QString toPlainText(NoteModel& note);
QString toPdfMarkdown(NoteModel& note, bool withWatermark);
// Quiz notes only: the question block and the answer key; empty for any other note.
QList<QStringList> toPdfPlainText(NoteModel& note);

// A table note of a notebook whose first source is a video link has its time links pointed at
// that video; any other text is returned unchanged.
QString applyYoutubeTimestamps(const NoteModel& note, const QString& text);

} // namespace NoteSharing
