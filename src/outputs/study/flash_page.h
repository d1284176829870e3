#pragma once

#include "data/models/note_content.h"
#include "data/models/note_model.h"
#include "outputs/study/study_deck_page.h"

#include <QList>
#include <QWidget>

class FlashCard;
class NoteMixin;
class PageLayout;
class QuizPageMixin;
class StudyDeckBody;
class WSlidable;

// A flash-card note as a deck of cards that turn over when tapped; starred cards come first the
// next time it opens.
class FlashPage : public QWidget {
    Q_OBJECT
public:
    // `isNew`: the note was just made (the page opens the same way).
    FlashPage(NoteModel note, QList<FlashModel> cards, bool isNew = false, QWidget* parent = nullptr);

    QuizPageMixin* mixin() const { return m_mixin; }
    NoteMixin* noteMixin() const { return m_noteMixin; }
    PageLayout* layout() const { return m_layout; }
    WSlidable* deck() const { return m_deck; }
    FlashCard* cardAt(int position) const;
    QWidget* tailing() const { return m_header.tailing; }
    NoteModel displayedNote() const;

private:
    void redraw();
    void refreshNote();
    QWidget* buildCardPage(int position);

    QuizPageMixin* m_mixin = nullptr;
    NoteMixin* m_noteMixin = nullptr;
    PageLayout* m_layout = nullptr;
    StudyDeckBody* m_body = nullptr;
    WSlidable* m_deck = nullptr;
    StudyHeader m_header;
    bool m_isNew = false;
};
