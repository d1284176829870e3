#pragma once

#include "data/models/note_model.h"
#include "notes/todo/todo_model_cancel_token_utils.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

struct CommonShareItem;
struct WPopupMenuItem;

// The note actions of every page that shows notes (the notebook's notes list, the summary,
// to-do, flash-card, quiz and podcast pages). Each host page owns one; its to-do cancel tokens
// live as long as the page.
class NoteMixin : public QObject {
    Q_OBJECT
public:
    // `host` is the page the actions run over; `closePage` closes it after a confirmed delete
    // or report on the note's own page.
    explicit NoteMixin(QWidget* host, std::function<void()> closePage = {});

    TodoModelCancelTokenUtils& todoTokens() { return m_todoTokens; }
    // The note key + "_" + the item index.
    static QString todoTokenKey(const NoteModel& note, int index);

    void handleExpandChanged(const NoteModel& note);
    // Flips one item and saves the note; the stored note.
    QCoro::Task<NoteModel> handleToggleTodo(TodoModel item, int index, NoteModel note);
    // The notes list's dispatch; runs without waiting.
    void handleNoteCardAction(const QString& id, const NoteModel& note);
    QCoro::Task<void> handleNoteDetailsAction(QString id, NoteModel note);
    QCoro::Task<void> handleNoteToggle(NoteModel note);
    // The stored note when saved, else the note given.
    QCoro::Task<NoteModel> handleNoteEdit(NoteModel note);
    QCoro::Task<void> handleNoteCopy(NoteModel note);
    // True when the user confirmed.
    QCoro::Task<bool> handleNoteDelete(NoteModel note);
    QCoro::Task<bool> handleNoteReport(NoteModel note);
    QCoro::Task<void> handleNoteRefresh(NoteModel note);

    // The entries of a note page's overflow menu.
    static QList<WPopupMenuItem> noteMenuItems(const NoteModel& note);
    // The overflow control of a note page's header; its entries follow the note's stat.
    QWidget* buildNoteTailing(const NoteModel& note);
    // The bottom action bar (none while not visible); `showTranslate` only on the summary page.
    QWidget* buildActions(bool visible, const NoteModel& note, bool showTranslate,
        std::function<void(const QString& id)> onAction);

    // Export and share (note_mixin_export.cpp).
    QCoro::Task<void> handleNoteExport(NoteModel note);
    // Carries out one export choice: a target, its optional sub-action ("link", "download")
    // and the two export options.
    QCoro::Task<void> handleNoteExportChoice(NoteModel note, QString target,
        std::optional<QString> subAction = std::nullopt, bool withTitle = true, bool withWatermark = true);
    QCoro::Task<void> handleNoteShare(NoteModel note);
    QCoro::Task<void> handleSharePodcastVideo(NoteModel note);
    QCoro::Task<void> handleExportPodcastAudio(NoteModel note);

    // Opens the note in the view of its kind (note_mixin_open.cpp): a page in-window with
    // `asSubPage`, else as a modal route; `linkHandler` handles links tapped in a text note.
    QCoro::Task<void> handleTapNoteCard(
        NoteModel note, bool asSubPage, std::function<void(const QString& link)> linkHandler = {});

    QWidget* host() const { return m_host; }

    // A dismissed export options sheet brings the export sheet back after this long.
    static constexpr int kExportSheetReopenMs = 200;

private:
    // The export sheet of a note that is neither a podcast nor a short video.
    QCoro::Task<void> showNoteExportSheet(NoteModel note);
    // The options step of one target, then its export; dismissed, the export sheet again.
    QCoro::Task<void> showNoteExportOptions(NoteModel note, CommonShareItem item);

    // Runs the action of `id`; after a confirmed delete or report, closes the page when asked.
    QCoro::Task<void> dispatch(QString id, NoteModel note, bool closeAfterRemoval);

    QPointer<QWidget> m_host;
    std::function<void()> m_closePage;
    TodoModelCancelTokenUtils m_todoTokens;
};
