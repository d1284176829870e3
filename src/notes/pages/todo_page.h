#pragma once

#include "data/models/note_model.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

class NoteMixin;
class PageLayout;
class TodoList;
class QVBoxLayout;

// A to-do note as a checklist page: a tick saves the note at once; the action row regenerates,
// copies or exports it, the header menu offers the other note actions.
class TodoPage : public QWidget {
    Q_OBJECT
public:
    explicit TodoPage(NoteModel note, QWidget* parent = nullptr);

    // The note shown: the store's copy of a synced note, else the page's own.
    NoteModel displayedNote() const;
    NoteMixin* mixin() const { return m_mixin; }
    TodoList* list() const { return m_list; }
    PageLayout* layout() const { return m_layout; }
    QWidget* tailing() const { return m_tailing; }
    QWidget* actions() const { return m_actions; }

    QCoro::Task<void> handleAction(QString id, NoteModel note);
    QCoro::Task<void> handleRegenerate(NoteModel note);
    QCoro::Task<void> handleToggle(TodoModel item, int index);

private:
    void buildView();
    // Builds the views again in the theme and the language now in force.
    void applyLook();
    void rebuild();

    NoteModel m_currentItem;
    NoteMixin* m_mixin = nullptr;
    PageLayout* m_layout = nullptr;
    TodoList* m_list = nullptr;
    QWidget* m_tailing = nullptr;
    QWidget* m_actions = nullptr;
    QString m_tailingKey;
};
