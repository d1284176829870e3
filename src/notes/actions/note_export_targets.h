#pragma once

#include "data/models/note_model.h"
#include "data/models/notebook_model.h"

#include <QString>
#include <QStringList>

#include <optional>

// The export targets a note offers, in catalogue order: to-do "email", "reminders", "notes",
// "pdf"; podcast "audio", "video"; short video "video"; any other "email", "notes", "pdf".
QStringList noteExportTargets(const NoteModel& note);
// The message key of a target's title.
QLatin1StringView noteExportTitleKey(const QString& target);
// What an exported file of the note is called, without extension: "<notebook> - <note>", the
// note's title alone without a notebook title.
QString noteExportName(const std::optional<NotebookModel>& notebook, const NoteModel& note);
// "<notebook> - <note>.pdf".
QString noteExportPdfName(const std::optional<NotebookModel>& notebook, const NoteModel& note);
