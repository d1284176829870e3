/*
 * Works out what a card shows for one note, from the note alone: whether it is loading, its
 * identity key, title colour, body kind, footer and menu. The answers come from chains of kind
 * checks, so the first match wins and the order of the checks matters. bodyKind relies on
 * questionText to see whether a question can be shown at all, and menuItems uses menuKey to find
 * lists kept in one process-wide map. The functions that read payloads through the lazy helpers
 * need the note by mutable reference.
 */
#include "notebooks/content/t_note_card_values.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/note_model_extension.h"
#include "kit/kit_message_keys.h"
#include "kit/w_i18n.h"

#include <map>

namespace TNoteCardValues {

namespace {

using namespace NoteModelExtension;

bool noteCardProducing(NoteModel& note)
{
    return (isPodcast(note) && isPodcastLoading(note)) || (isBrainrot(note) && isBrainrotLoading(note));
}

// Process-wide and never cleared: a handful of keys at most (stat, local and v2 combinations).
std::map<QString, QList<WContextMenuItemV2>>& noteCardMenuMemo()
{
    static std::map<QString, QList<WContextMenuItemV2>> memo;
    return memo;
}

QString noteCardFlag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

bool loading(NoteModel& note)
{
    if (noteCardProducing(note))
        return true;
    // Quiz, flash-card and to-do notes keep a list, not an output record.
    return !(isQuiz(note) || isFlash(note) || isTodo(note)) && isNoteLoading(note);
}

QString tileKey(NoteModel& note)
{
    // For these kinds the key flips from "loading_true" to "loading_false" when loading ends,
    // which gives the card a new identity. The id is not part of it, so two podcasts in the same
    // state have equal keys.
    if (isPodcast(note) || isRoughNote(note) || isBrainrot(note))
        return QStringLiteral("loading_") + noteCardFlag(loading(note));
    return QStringLiteral("id_") + (note.id ? QString::number(*note.id) : QStringLiteral("null"));
}

WColor titleColor(const NoteModel& note, bool light)
{
    if (isFlash(note) || isQuiz(note))
        return 0xFF34C759;
    if (isSummary(note))
        return light ? 0xFF588BFB : 0xFF007AFF;
    if (isMindmap(note) || isTodo(note) || isBrainrot(note) || isPodcast(note))
        return light ? 0xFFFF813B : 0xFFFF6A16;
    return light ? 0xFFEBA907 : 0xFFE4AF0A;
}

QString questionText(NoteModel& note)
{
    // Only the first card is looked at: if it has no question the result is empty, even when later
    // cards have one.
    if (isFlash(note)) {
        const auto cards = lazyFlashList(note);
        return cards.isEmpty() ? QString() : cards.first().question.value_or(QString());
    }
    if (isQuiz(note)) {
        const auto questions = lazyQuizList(note);
        return questions.isEmpty() ? QString() : questions.first().question.value_or(QString());
    }
    return {};
}

QString errorText(NoteModel& note)
{
    std::optional<QString> message;
    if (isPodcast(note)) {
        if (const auto podcast = lazyPodcast(note))
            message = podcast->message;
    } else if (isBrainrot(note)) {
        if (const auto brainrot = lazyBrainrot(note))
            message = brainrot->message;
    }
    const QString error = message && !message->isEmpty() ? *message : wTr(Msg::messageTmpError);
    return wTr(Msg::widgetsChatError, { { QStringLiteral("error"), error } });
}

Body bodyKind(NoteModel& note)
{
    // An empty question does not end the search. Such a note falls through to the later checks and
    // can still end as markdown or nothing.
    if (isFlash(note) && !questionText(note).isEmpty())
        return Body::question;
    if (isMindmap(note) || isChart(note))
        return Body::image;
    if (isQuiz(note) && !questionText(note).isEmpty())
        return Body::question;
    if (isPodcast(note)) {
        // Only a record whose status is "error" selects the error text; with no record at all the
        // body stays the podcast one.
        const auto podcast = lazyPodcast(note);
        return podcast && podcast->status == QLatin1String("error") ? Body::errorText : Body::podcast;
    }
    if (isBrainrot(note)) {
        const auto brainrot = lazyBrainrot(note);
        return brainrot && brainrot->status == QLatin1String("error") ? Body::errorText : Body::shortVideo;
    }
    if (isTodo(note) && !lazyTodoList(note).isEmpty())
        return Body::todo;
    if (isSummary(note))
        return Body::summaryMarkdown;
    if (!lazyContent(note).trimmed().isEmpty())
        return Body::markdown;
    return Body::nothing;
}

Footer footer(const NoteModel& note)
{
    const bool picture = isMindmap(note) || isChart(note);
    return { isBrainrot(note) ? Msg::commonPlayAll : Msg::commonViewMore, isPinned(note), !picture, !picture };
}

QString menuKey(const NoteModel& note)
{
    // A note with stat 1, no is_local value and v2 set gives "s1_lfalse_vtrue".
    return QStringLiteral("s") + (note.stat ? QString::number(*note.stat) : QStringLiteral("null"))
        + QStringLiteral("_l") + noteCardFlag(note.is_local.value_or(false)) + QStringLiteral("_v")
        + noteCardFlag(isV2(note));
}

QList<WContextMenuItemV2> menuItems(NoteModel& note)
{
    // Checked before the map is touched, because the key says nothing about production: the short
    // list would otherwise be stored for finished notes too.
    if (noteCardProducing(note))
        return { WContextMenuItemV2::refresh() };
    const QString key = menuKey(note);
    auto& memo = noteCardMenuMemo();
    // A hit returns the list built for the first note with this key, without testing the present
    // note again.
    if (const auto found = memo.find(key); found != memo.end())
        return found->second;
    QList<WContextMenuItemV2> items {
        WContextMenuItemV2::toggle(isPinned(note)),
        WContextMenuItemV2::edit(),
        WContextMenuItemV2::copy(),
        WContextMenuItemV2::share(QStringLiteral("export")),
        WContextMenuItemV2::deleteItem(),
    };
    const bool canEdit = editable(note);
    const bool canCopy = copyable(note);
    // Copy and export stand or fall together on copyable; items with other ids are kept for every
    // note.
    items.removeIf([&](const WContextMenuItemV2& item) {
        if (item.id == QLatin1String("edit"))
            return !canEdit;
        if (item.id == QLatin1String("copy") || item.id == QLatin1String("export"))
            return !canCopy;
        return false;
    });
    return memo.emplace(key, items).first->second;
}

bool menuMemoized(const QString& key)
{
    return noteCardMenuMemo().contains(key);
}

} // namespace TNoteCardValues
