/*
 * Holds the state of a quiz or flash-card deck and changes it on request, emitting `changed` after
 * each change. `init` comes first: it reads the stored pins, builds the deck from them and marks
 * it loaded. Two numberings run side by side: choices, faces and the current question go by deck
 * position, while pins go by the item's index in the source list, which survives the shuffle. Pin
 * lists are written in the background through a queue shared by the whole process, one write at a
 * time for each key.
 */
#include "outputs/study/quiz_page_mixin.h"

#include "data/catalog/app_message_keys.h"
#include "data/db/w_db_extension.h"
#include "kit/async/spawn.h"
#include "kit/db/w_db.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_string_utils.h"
#include "shell/services/notebook_services.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <stdexcept>

namespace {

using QuizJson = nlohmann::ordered_json;

QuizPageMixin::RandomSource& quizRandomSource()
{
    static QuizPageMixin::RandomSource source;
    return source;
}

// `bound` must be at least 1, as 0 would wrap in the subtraction. An injected source is clamped to
// the range: a 7 drawn for bound 5 becomes 4, so the swap in the shuffle stays inside the list.
quint32 quizRandom(quint32 bound)
{
    if (const QuizPageMixin::RandomSource& source = quizRandomSource())
        return std::min(source(bound), bound - 1);
    return QRandomGenerator::global()->bounded(bound);
}

// Fisher-Yates over the injectable source.
template <class T> void quizShuffle(QList<T>& list)
{
    // Each step draws from the items not yet settled, the current one included, so an item may
    // keep its place. Three items draw with bounds 3 and 2; an empty or single-item list draws
    // nothing.
    for (qsizetype i = list.size() - 1; i > 0; --i) {
        const auto j = qsizetype(quizRandom(quint32(i + 1)));
        list.swapItemsAt(i, j);
    }
}

// Writes of one key run one after another and the last list wins: a write asked for while one
// runs waits, and only the newest waiting value is written after it.
struct QuizPinWrite {
    // An entry is in the map only while a write for its key runs, and `waiting` is filled only
    // during that time.
    bool running = false;
    std::optional<QString> waiting;
};

// Lives outside any deck object, so a write goes on after its page closes, and a page reopened on
// the same key queues behind it. There is no lock: its users must stay on one thread.
QHash<QString, QuizPinWrite>& quizPinWrites()
{
    static QHash<QString, QuizPinWrite> writes;
    return writes;
}

// Takes its arguments by value because the coroutine outlives the call that starts it; references
// could dangle after the first suspension.
QCoro::Task<void> quizRunPinWrites(QString key, QString value)
{
    for (;;) {
        try {
            QCoro::Task<WCacheModel> writing = WDbExtension::upsertCache(WDb::instance(), key, value);
            co_await std::move(writing);
        } catch (const std::exception&) {
            // Pins are a convenience: a failed write is dropped silently.
        }
        // Looked up only after the wait: other keys may have been added meanwhile, which can move
        // the entries and break an older reference.
        QuizPinWrite& state = quizPinWrites()[key];
        if (!state.waiting) {
            // Removing the entry ends the life of `state`, so nothing may touch it afterwards.
            quizPinWrites().remove(key);
            co_return;
        }
        value = *state.waiting;
        state.waiting.reset();
    }
}

// If lists A, B and C come in while A is being written, B waits, C replaces it, and C is written
// next; B never reaches the database.
void quizWritePins(const QString& key, const QString& value)
{
    QuizPinWrite& state = quizPinWrites()[key];
    if (state.running) {
        state.waiting = value;
        return;
    }
    // Set before the spawn, since the coroutine may run at once and even finish, removing the
    // entry. For the same reason `state` is not used after it.
    state.running = true;
    spawn(quizRunPinWrites(key, value), QStringLiteral("QuizPageMixin.pins"));
}

// Pins 4 and 0 give "[4,0]". With no pins left the text is "[]", which is still written and so
// replaces the older list.
QString quizPinsText(const QList<qint64>& pins)
{
    QuizJson list = QuizJson::array();
    for (const qint64 pin : pins)
        list.push_back(pin);
    return QString::fromStdString(list.dump());
}

// The stored pin list; anything but a JSON array of integers gives none.
QList<qint64> quizDecodePins(const QString& text)
{
    // With exceptions turned off, malformed text gives a discarded value, which fails the array
    // check below.
    const QuizJson value = QuizJson::parse(text.toStdString(), nullptr, false);
    QList<qint64> pins;
    if (!value.is_array())
        return pins;
    for (const QuizJson& element : value) {
        // One wrong element drops the whole list: [3,"x"] gives no pins rather than 3 alone.
        if (!element.is_number_integer())
            return {};
        pins.append(element.get<qint64>());
    }
    return pins;
}

// The deck: pinned items in pin order, then the rest shuffled; a local note keeps list order.
template <class T> QList<T> quizDeckOf(const QList<T>& source, const QList<qint64>& pins, bool local)
{
    // For four items and pins [2,0] the deck is 2, 0, then 1 and 3 in random order.
    QList<T> copies;
    copies.reserve(source.size());
    for (qsizetype i = 0; i < source.size(); ++i) {
        T copy = T::fromJson(source[i].toJson());
        // Records the place in the source list, replacing any index the item came with; pins and
        // `isPinned` rely on it.
        copy.original_index = qint64(i);
        copies.append(copy);
    }
    if (local)
        return copies;
    QList<T> deck;
    for (const qint64 pin : pins) {
        // Stored pins come from the cache and may not fit the list, so a pin such as 9 for four
        // items is passed over.
        if (pin >= 0 && pin < copies.size())
            deck.append(copies[qsizetype(pin)]);
    }
    QList<T> rest;
    for (const T& copy : copies) {
        if (!pins.contains(*copy.original_index))
            rest.append(copy);
    }
    quizShuffle(rest);
    deck.append(rest);
    return deck;
}

} // namespace

void QuizPageMixin::setRandomSource(RandomSource source)
{
    quizRandomSource() = std::move(source);
}

QuizPageMixin::QuizPageMixin(NoteModel note, QList<QuizModel> questions, QObject* parent)
    : QObject(parent)
    , m_kind(StudyKind::quiz)
    , m_currentItem(std::move(note))
    , m_sourceQuestions(std::move(questions))
{ }

QuizPageMixin::QuizPageMixin(NoteModel note, QList<FlashModel> cards, QObject* parent)
    : QObject(parent)
    , m_kind(StudyKind::flash)
    , m_currentItem(std::move(note))
    , m_sourceCards(std::move(cards))
{ }

// The pins are indexes into one version of the list, so the key includes the update time: id 12
// updated at 5000 ms gives "quiz_pin_12_5000", and after a later update those pins are no longer
// found.
QString QuizPageMixin::cacheKey(StudyKind kind, const NoteModel& note)
{
    const QString id = note.id ? QString::number(*note.id) : QStringLiteral("null");
    const QString time
        = note.updated_time ? QString::number(note.updated_time->millisecondsSinceEpoch()) : QStringLiteral("null");
    return (kind == StudyKind::quiz ? QStringLiteral("quiz_pin_") : QStringLiteral("flash_pin_")) + id
        + QLatin1Char('_') + time;
}

QCoro::Task<void> QuizPageMixin::init()
{
    QPointer<QuizPageMixin> self(this);
    const QString key = pinKey();
    std::optional<WCacheModel> row;
    try {
        QCoro::Task<std::optional<WCacheModel>> reading = WDbExtension::getCache(WDb::instance(), key);
        row = co_await std::move(reading);
    } catch (const std::exception&) {
        // An unreadable row counts as none.
    }
    // The page may have closed during the read, taking this object with it; no member may be
    // touched before this check.
    if (!self)
        co_return;
    if (row && row->value)
        m_pins = quizDecodePins(*row->value);
    try {
        buildDeck();
    } catch (const std::exception&) {
        // Whatever was built shows.
    }
    // Set even if the read or the build failed, because the page draws no deck until it is loaded.
    m_loaded = true;
    emit changed();
}

// The choices and faces are sized to the deck, so one range check on a position covers both lists.
// Questions start unanswered and cards face up.
void QuizPageMixin::buildDeck()
{
    const bool local = m_currentItem.is_local.value_or(false);
    if (m_kind == StudyKind::quiz) {
        m_questions = quizDeckOf(m_sourceQuestions, m_pins, local);
        m_chosen = QList<std::optional<int>>(m_questions.size(), std::nullopt);
    } else {
        m_cards = quizDeckOf(m_sourceCards, m_pins, local);
        m_front = QList<bool>(m_cards.size(), true);
    }
}

bool QuizPageMixin::isPinned(std::optional<qint64> originalIndex) const
{
    return originalIndex && m_pins.contains(*originalIndex);
}

// A new pin goes to the end of the list: from [4], toggling 2 gives [4,2], and toggling 4 then
// gives [2]. The current deck keeps its order; the pins shape the next one built.
void QuizPageMixin::handleToggle(qint64 originalIndex)
{
    if (!m_pins.removeOne(originalIndex))
        m_pins.append(originalIndex);
    emit changed();
    quizWritePins(pinKey(), quizPinsText(m_pins));
}

QList<qint64> QuizPageMixin::deckOrder() const
{
    QList<qint64> order;
    if (m_kind == StudyKind::quiz) {
        for (const QuizModel& item : m_questions)
            order.append(item.original_index.value_or(-1));
    } else {
        for (const FlashModel& card : m_cards)
            order.append(card.original_index.value_or(-1));
    }
    return order;
}

QString QuizPageMixin::letterOf(qint64 index)
{
    if (index < 0)
        return {};
    return WStringUtils::numbersToAlphabet(index).toUpper();
}

// A position outside the deck counts as unanswered, which also covers the time before the deck is
// built, when the page already asks.
std::optional<int> QuizPageMixin::chosen(int position) const
{
    return position >= 0 && position < m_chosen.size() ? m_chosen[position] : std::nullopt;
}

qint64 QuizPageMixin::correctIndex(int position) const
{
    if (position < 0 || position >= m_questions.size())
        return 0;
    return m_questions[position].answer.value_or(0);
}

// With answer 2 and option 0 picked, options 0 and 2 show their result and option 1 does not; once
// anything is picked, no option is enabled.
QuizPageMixin::OptionState QuizPageMixin::optionState(int position, int option) const
{
    const std::optional<int> picked = chosen(position);
    const bool correct = option == correctIndex(position);
    return OptionState {
        .correct = correct,
        .resultShown = picked && (option == *picked || correct),
        .enabled = !picked,
    };
}

// An unanswered question is not correct, even though a missing answer counts as option 0.
bool QuizPageMixin::isCorrect(int position) const
{
    const std::optional<int> picked = chosen(position);
    return picked && *picked == correctIndex(position);
}

QString QuizPageMixin::correctLetter(int position) const
{
    return letterOf(correctIndex(position));
}

// True only when the choice was taken. The position is checked first, as it guards both list
// lookups that follow.
bool QuizPageMixin::handleTapOption(int position, int option)
{
    if (position < 0 || position >= m_questions.size() || m_chosen[position])
        return false;
    if (option < 0 || option >= m_questions[position].options.size())
        return false;
    m_chosen[position] = option;
    m_panelShown = true;
    emit changed();
    return true;
}

void QuizPageMixin::setCurrentPosition(int position)
{
    // Stops a needless redraw when the deck reports the position it already has.
    if (position == m_position)
        return;
    m_position = position;
    emit changed();
}

// On the last question, position 4 of five, only the panel closes; an empty deck stops at the same
// check.
void QuizPageMixin::handleContinue()
{
    m_panelShown = false;
    emit changed();
    if (m_position >= deckSize() - 1)
        return;
    // Fixed now, so the delayed request keeps its target. `m_position` itself changes only when
    // the deck reports its new page through `setCurrentPosition`.
    const int next = m_position + 1;
    // After the panel's frame is drawn away.
    QPointer<QuizPageMixin> self(this);
    WUiClock::instance().singleShot(0, this, [self, next] {
        if (self)
            emit self->moveRequested(next, kContinueMoveMs);
    });
}

// An answer index outside the options leaves the answer text empty, and the message is still made.
QString QuizPageMixin::reviewWhyMessage() const
{
    QString answer;
    QString question;
    if (m_position >= 0 && m_position < m_questions.size()) {
        const QuizModel& item = m_questions[m_position];
        const qint64 index = correctIndex(m_position);
        if (index >= 0 && index < item.options.size())
            answer = item.options[qsizetype(index)];
        question = item.question.value_or(QString());
    }
    return wTr(Msg::pageQuizHelpMeUnderstandWhyTheCorrectAnswerIs,
        { { QStringLiteral("answer"), answer }, { QStringLiteral("question"), question } });
}

void QuizPageMixin::handleReviewWhy()
{
    Services::get<NotebookServices>().askChat(reviewWhyMessage());
}

// Positions without a card count as face up.
bool QuizPageMixin::isFront(int position) const
{
    return position < 0 || position >= m_front.size() || m_front[position];
}

void QuizPageMixin::flip(int position)
{
    if (position < 0 || position >= m_front.size())
        return;
    m_front[position] = !m_front[position];
    emit changed();
}
