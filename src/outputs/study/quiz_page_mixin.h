#pragma once

#include "data/models/note_content.h"
#include "data/models/note_model.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

enum class StudyKind { quiz, flash };

// The state behind a quiz or flash-card deck, without widgets: the stored pin list, the deck
// (starred items first, the rest shuffled), and for a quiz the chosen options, the current
// question and the answer panel; for flash cards the face each card shows. Pages draw from it
// and redraw on `changed`.
class QuizPageMixin : public QObject {
    Q_OBJECT
public:
    // A number in [0, bound): the shuffle's source of chance.
    using RandomSource = std::function<quint32(quint32 bound)>;
    static constexpr int kContinueMoveMs = 500;

    // For every deck made from now on; none restores the system's generator.
    static void setRandomSource(RandomSource source);

    QuizPageMixin(NoteModel note, QList<QuizModel> questions, QObject* parent = nullptr);
    QuizPageMixin(NoteModel note, QList<FlashModel> cards, QObject* parent = nullptr);

    // "quiz_pin_<id>_<updated ms>" or "flash_pin_..."; "null" for a missing part.
    static QString cacheKey(StudyKind kind, const NoteModel& note);
    StudyKind kind() const { return m_kind; }
    const NoteModel& currentItem() const { return m_currentItem; }
    QString pinKey() const { return cacheKey(m_kind, m_currentItem); }

    // Reads the pins and builds the deck; marks the deck loaded however that ends.
    QCoro::Task<void> init();
    bool isLoaded() const { return m_loaded; }

    const QList<qint64>& pins() const { return m_pins; }
    bool isPinned(std::optional<qint64> originalIndex) const;
    // Adds or removes the pin, then stores the whole list without waiting.
    void handleToggle(qint64 originalIndex);

    int deckSize() const { return int(m_kind == StudyKind::quiz ? m_questions.size() : m_cards.size()); }
    const QList<QuizModel>& questions() const { return m_questions; }
    const QList<FlashModel>& cards() const { return m_cards; }
    // The original indexes in deck order.
    QList<qint64> deckOrder() const;

    // --- Quiz.
    struct OptionState {
        bool correct = false;
        bool resultShown = false;
        bool enabled = false;
        bool operator==(const OptionState&) const = default;
    };
    // The letters of an answer index: 0 "A" ... 9 "J", 10 "BA"; empty for a negative one.
    static QString letterOf(qint64 index);
    std::optional<int> chosen(int position) const;
    // A missing answer counts as the first option, for the marks and for the verdict.
    qint64 correctIndex(int position) const;
    OptionState optionState(int position, int option) const;
    bool isCorrect(int position) const;
    QString correctLetter(int position) const;
    // Takes the first choice of an option the question has; later taps change nothing.
    bool handleTapOption(int position, int option);
    int currentPosition() const { return m_position; }
    void setCurrentPosition(int position);
    bool isPanelShown() const { return m_panelShown; }
    // Hides the panel; off the last question the deck then moves on (`moveRequested`).
    void handleContinue();
    // The chat request about the current question.
    QString reviewWhyMessage() const;
    // Asks the open notebook page's chat about the current question.
    void handleReviewWhy();

    // --- Flash cards.
    bool isFront(int position) const;
    void flip(int position);

signals:
    void changed();
    void moveRequested(int position, int durationMs);

private:
    void buildDeck();

    StudyKind m_kind;
    NoteModel m_currentItem;
    QList<QuizModel> m_sourceQuestions;
    QList<FlashModel> m_sourceCards;
    QList<QuizModel> m_questions;
    QList<FlashModel> m_cards;
    QList<qint64> m_pins;
    QList<std::optional<int>> m_chosen;
    QList<bool> m_front;
    int m_position = 0;
    bool m_panelShown = false;
    bool m_loaded = false;
};
