#pragma once

#include "data/models/note_content.h"
#include "data/models/note_model.h"
#include "kit/theme/w_color.h"
#include "outputs/study/study_deck_page.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class NoteMixin;
class PageLayout;
class QuizCard;
class QuizPageMixin;
class WBottomAppearAnimation;
class WContainer;
class WSlidable;
class WText;

// The page body under the deck: lays the deck, the touch blocker and the answer panel over one
// another, the panel on the bottom edge.
class StudyDeckBody : public QWidget {
    Q_OBJECT
public:
    explicit StudyDeckBody(QWidget* parent = nullptr);
    void setDeck(WSlidable* deck);
    void setBlocker(QWidget* blocker);
    void setPanel(QWidget* panel);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QPointer<WSlidable> m_deck;
    QPointer<QWidget> m_blocker;
    QPointer<QWidget> m_panel;
};

// A quiz note as a deck of questions: choose an answer, read the verdict, star the question for
// next time, ask the notebook's chat why, go on.
class QuizPage : public QWidget {
    Q_OBJECT
public:
    struct VerdictLook {
        QString text;
        WColor color;
        bool operator==(const VerdictLook&) const = default;
    };
    static VerdictLook resolveVerdictLook(bool correct);

    // `isNew`: the note was just made (the page opens the same way).
    QuizPage(NoteModel note, QList<QuizModel> questions, bool isNew = false, QWidget* parent = nullptr);

    QuizPageMixin* mixin() const { return m_mixin; }
    NoteMixin* noteMixin() const { return m_noteMixin; }
    PageLayout* layout() const { return m_layout; }
    WSlidable* deck() const { return m_deck; }
    // The card of a deck position while it is built.
    QuizCard* cardAt(int position) const;
    QWidget* blocker() const { return m_blocker; }
    WBottomAppearAnimation* panel() const { return m_panel; }
    WText* verdictView() const { return m_verdict; }
    WText* correctAnswerView() const { return m_correctAnswer; }
    QWidget* pinButton() const { return m_pin; }
    QWidget* reviewButton() const { return m_review; }
    QWidget* continueButton() const { return m_continue; }
    QWidget* tailing() const { return m_header.tailing; }
    // The note shown: the store's copy of a synced note, else the page's own.
    NoteModel displayedNote() const;

private:
    void redraw();
    void refreshNote();
    void buildDeck();
    void buildPanel();
    QWidget* buildCardPage(int position);

    QuizPageMixin* m_mixin = nullptr;
    NoteMixin* m_noteMixin = nullptr;
    PageLayout* m_layout = nullptr;
    StudyDeckBody* m_body = nullptr;
    WSlidable* m_deck = nullptr;
    QWidget* m_blocker = nullptr;
    WBottomAppearAnimation* m_panel = nullptr;
    QWidget* m_panelContent = nullptr;
    WText* m_verdict = nullptr;
    WText* m_correctAnswer = nullptr;
    QWidget* m_pin = nullptr;
    QWidget* m_review = nullptr;
    QWidget* m_continue = nullptr;
    StudyHeader m_header;
    QString m_panelKey;
    bool m_isNew = false;
};
