#pragma once

#include "data/models/notebook_model.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The rules of a single notebook record. The pin: for a `stat` of 0 or more bit 0x1 is the pin;
// a negative `stat` marks a built-in sample notebook, pinned only at -7. An absent `stat` counts
// as 0.
namespace NotebookModelExtension {

bool isPinned(const NotebookModel& notebook);
// The `stat` that flips the pin: bit 0x1 toggled; a negative -7 becomes -3 and any other
// negative value -7.
qint64 getToggleStat(const NotebookModel& notebook);

// What the display order sorts a notebook by, largest first: its update time, raised above
// every time for a pinned notebook and above those for a transcribing one.
qint64 displaySortKey(
    const NotebookModel& notebook, qint64 nowMs, const std::function<bool(const NotebookModel&)>& isTranscribing);

// The display order: transcribing notebooks first, then pinned ones, then the rest, each newest
// first by update time. `nowMs` is read once per sort; without `isTranscribing` none counts as
// transcribing. Each notebook is asked once.
QList<NotebookModel> sortForDisplay(
    QList<NotebookModel> list, qint64 nowMs, const std::function<bool(const NotebookModel&)>& isTranscribing = {});

// Bit 0x1 of `share_stat`: the web link opens for anyone.
bool webSharable(const NotebookModel& notebook);
// The share identifier of `uid` and `id` (-1 standing for a missing one).
QString getShareId(const NotebookModel& notebook);
// `linkTemplate` with every "{share_id}", "{uid}" and "{nid}" filled (-1 for a missing id).
QString getShareLink(const NotebookModel& notebook, const QString& linkTemplate);
// The same with the configured "notebook_share_template".
QString getShareLink(const NotebookModel& notebook);

// The follow-up suggestions: `suggestion_list` when not empty, else `suggestion` decoded (and
// kept in the list); text that is not a JSON array gives an empty list.
QStringList lazySuggestionList(NotebookModel& notebook);
void setSuggestions(NotebookModel& notebook, const QStringList& suggestions);
// `tags` is the comma-joined list, or none for an empty one.
void setTagList(NotebookModel& notebook, const QStringList& tags);
// The server form: the JSON without "suggestion_list" and without null entries.
nlohmann::ordered_json toRequest(const NotebookModel& notebook);
// The local cache row of the rough notes typed while recording: "zub_rough_" + id.
QString roughNoteStorageKey(const NotebookModel& notebook);

} // namespace NotebookModelExtension
