/*
 * Draws a quiz deck and keeps it in step with the QuizPageMixin that holds its state. Taps on
 * cards and panel buttons go to the mixin, which emits `changed`; `redraw` then copies the
 * choices, the touch block and the panel's visibility back into the widgets. The deck itself is
 * built once, by the first `redraw` after the mixin has loaded its pins. StudyDeckBody keeps the
 * deck, the blocker and the answer panel stacked in that order whenever one of them is set or the
 * body is resized.
 */
#include "outputs/study/quiz_page.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/note_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/w_i18n.h"
#include "notes/actions/note_mixin.h"
#include "notes/store/note_provider.h"
#include "outputs/study/quiz_card.h"
#include "outputs/study/quiz_page_mixin.h"
#include "outputs/study/study_deck_page.h"
#include "shell/layout/page_layout.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/scroll/w_slidable.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace NME = NoteModelExtension;

namespace {

constexpr WColor kQuizVerdictRight(0xFF65C466, 0xFF5AD651);
constexpr WColor kQuizVerdictWrong(0xFFEB4D3D, 0xFFFF3B30);

// Qt layouts take whole pixels while the scaled sizes are fractional, so this rounds to the
// nearest: 16.6 becomes 17, where a plain cast would give 16.
int quizPagePx(double value)
{
    return int(std::lround(value));
}

} // namespace

// --- StudyDeckBody

StudyDeckBody::StudyDeckBody(QWidget* parent)
    : QWidget(parent)
{ }

// Qt hides a widget when its parent changes, so the deck needs the explicit `show`. Lowering it
// keeps it under a blocker or panel that was set earlier.
void StudyDeckBody::setDeck(WSlidable* deck)
{
    m_deck = deck;
    deck->setParent(this);
    deck->show();
    place();
    deck->lower();
}

// Unlike the deck and the panel, the blocker is not shown here: the page decides when it is
// visible, and it must start hidden or the first question could not be tapped.
void StudyDeckBody::setBlocker(QWidget* blocker)
{
    m_blocker = blocker;
    blocker->setParent(this);
    place();
}

// Also called at the end of each redraw with the same panel, because new content can change the
// height that `place` works out.
void StudyDeckBody::setPanel(QWidget* panel)
{
    m_panel = panel;
    panel->setParent(this);
    panel->show();
    place();
}

void StudyDeckBody::resizeEvent(QResizeEvent*)
{
    place();
}

// The panel takes the larger of its minimum and hinted height and sits on the bottom edge: in a
// body 800 high, a panel of 180 starts at y 620. The blocker is raised before the panel, so the
// panel's own buttons stay above it and can be tapped.
void StudyDeckBody::place()
{
    const QRect all = rect();
    if (m_deck) {
        m_deck->setGeometry(all);
        // The deck was built with a height of its own, so a resize must pass the new one on
        // besides the geometry.
        m_deck->setHeight(all.height());
    }
    if (m_blocker) {
        m_blocker->setGeometry(all);
        m_blocker->raise();
    }
    if (m_panel) {
        const int h = std::max(m_panel->minimumHeight(), m_panel->sizeHint().height());
        m_panel->setGeometry(0, all.height() - h, all.width(), h);
        m_panel->raise();
    }
}

// --- QuizPage

QuizPage::VerdictLook QuizPage::resolveVerdictLook(bool correct)
{
    return VerdictLook {
        .text = wTr(correct ? Msg::pageQuizCongratulations : Msg::pageQuizOopsIncorrect),
        .color = (correct ? kQuizVerdictRight : kQuizVerdictWrong).resolve(isLightMode()),
    };
}

// The order matters: the title needs the mixin's note, and the panel and the signal connections
// must exist before `init` is spawned, since its `changed` leads to a `redraw` that uses them.
QuizPage::QuizPage(NoteModel note, QList<QuizModel> questions, bool isNew, QWidget* parent)
    : QWidget(parent)
    , m_isNew(isNew)
{
    m_mixin = new QuizPageMixin(std::move(note), std::move(questions), this);
    // The layout is created only after this callback, hence the null check.
    m_noteMixin = new NoteMixin(this, [this] {
        if (m_layout)
            m_layout->runBackAction();
    });
    m_body = new StudyDeckBody;
    m_layout = new PageLayout({
        .title = NME::detailsDisplayTitle(displayedNote()),
        .suffix = m_header.tailing,
        .body = m_body,
        .alignBodyWithTitle = true,
    });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_layout);

    // Taps and swipes stop here while the answer panel shows.
    m_blocker = new StudyTouchBlocker;
    m_blocker->setObjectName(QStringLiteral("blocker"));
    m_blocker->hide();
    m_body->setBlocker(m_blocker);
    // Nothing is loaded yet, so this first panel is filled from a default question. It is needed
    // all the same, because `redraw` uses `m_panel` without a null check.
    buildPanel();

    connect(m_mixin, &QuizPageMixin::changed, this, &QuizPage::redraw);
    connect(m_mixin, &QuizPageMixin::moveRequested, this, [this](int position, int durationMs) {
        if (m_deck)
            m_deck->controller()->animateToPage(position, durationMs);
    });
    // Without a provider the header is filled once, by the call below, and follows no later change
    // of the note.
    if (NoteProvider* provider = NoteProvider::find())
        connect(provider, &NoteProvider::changed, this, &QuizPage::refreshNote);
    refreshNote();
    spawn(m_mixin->init(), QStringLiteral("QuizPage.init"));
}

NoteModel QuizPage::displayedNote() const
{
    return studyDisplayedNote(m_mixin->currentItem());
}

// Null before the deck exists and for a position whose page is not built, so callers must check
// the result.
QuizCard* QuizPage::cardAt(int position) const
{
    QWidget* page = m_deck ? m_deck->carousel()->pageAt(position) : nullptr;
    return page ? page->findChild<QuizCard*>() : nullptr;
}

void QuizPage::refreshNote()
{
    m_header.refresh(m_layout, m_noteMixin, displayedNote());
}

// Runs only once the mixin is loaded, as the number of pages is passed here and not updated later.
// A body without height still gives the deck a height of at least 1.
void QuizPage::buildDeck()
{
    QPointer<QuizPage> self(this);
    m_deck = new WSlidable(
        m_mixin->deckSize(), [this](int position) { return buildCardPage(position); },
        [self](int index) {
            if (self)
                self->m_mixin->setCurrentPosition(index);
        },
        std::max(1, m_body->height()));
    m_deck->setObjectName(QStringLiteral("deck"));
    // The deck's pages are questions, as their cards say.
    m_deck->setPageKey(Msg::pageQuizQuestionx);
    m_body->setDeck(m_deck);
}

// The card starts with the choice the mixin already holds, so a page built after its question was
// answered still shows the result.
QWidget* QuizPage::buildCardPage(int position)
{
    QPointer<QuizPage> self(this);
    auto* card = new QuizCard(
        position, m_mixin->questions().value(position), m_mixin->chosen(position), [self, position](int option) {
            if (self)
                self->m_mixin->handleTapOption(position, option);
        });
    return studyCardPage(card);
}

void QuizPage::redraw()
{
    if (!m_mixin->isLoaded())
        return;
    if (!m_deck)
        buildDeck();
    // Cards that are not built are skipped; they pick up their choice in `buildCardPage`.
    for (int i = 0; i < m_mixin->deckSize(); ++i) {
        if (QuizCard* card = cardAt(i))
            card->setChosen(m_mixin->chosen(i));
    }
    // Comes before the panel is made visible, so that it appears with the verdict on the answer
    // just given.
    buildPanel();
    m_blocker->setVisible(m_mixin->isPanelShown());
    // Skipped only when the panel is hidden and should stay so; a shown panel gets the call at
    // each redraw, a closing one when the two states differ.
    if (m_mixin->isPanelShown() != m_panel->isShown() || m_mixin->isPanelShown())
        m_panel->setAppearVisible(m_mixin->isPanelShown());
    m_body->setPanel(m_panel);
}

// Replaces the panel's content when something it displays has changed. The verdict, pin and button
// members are set anew each time, so a pointer taken from their getters should not be kept across
// a redraw.
void QuizPage::buildPanel()
{
    const int position = m_mixin->currentPosition();
    const QuizModel item = m_mixin->questions().value(position);
    const bool pinned = m_mixin->isPinned(item.original_index);
    const bool correct = m_mixin->isCorrect(position);
    // Holds what the content depends on: the third question answered wrongly with option 1 and not
    // pinned gives "2_0_0_1". An unanswered question ends in -1, which keeps it apart from option
    // 0.
    const QString key = QStringLiteral("%1_%2_%3_%4")
                            .arg(position)
                            .arg(correct)
                            .arg(pinned)
                            .arg(m_mixin->chosen(position).value_or(-1));
    if (m_panel && key == m_panelKey)
        return;
    m_panelKey = key;

    const WColorTheme& colors = myColorTheme();
    const WTextTheme& texts = myTextTheme();
    const VerdictLook verdict = resolveVerdictLook(correct);
    m_verdict = new WText(verdict.text, { .style = texts.titleMedium.copyWith({ .color = verdict.color }) });
    m_verdict->setObjectName(QStringLiteral("verdict"));
    m_correctAnswer
        = new WText(wTr(Msg::pageQuizCorrectAnswerIs, { { QStringLiteral("x"), m_mixin->correctLetter(position) } }),
            { .style = texts.mainbodyMedium.copyWith({ .color = colors.text }) });
    auto* words = new WColumn({ m_verdict, m_correctAnswer },
        { .crossAxisAlignment = WCrossAxisAlignment::start, .mainAxisSize = WMainAxisSize::min, .gap = 4_h });
    QPointer<QuizPage> self(this);
    // Copied into the tap handler, so the star acts on the question this content was built for.
    // The default question has no index, and tapping its star does nothing.
    const std::optional<qint64> original = item.original_index;
    auto* pin = new WContainer({
        .child = new WIcon(pinned ? QStringLiteral("star.fill") : QStringLiteral("star"), 20,
            pinned ? colors.primary : colors.text.withOpacity(0.8)),
        .onTap =
            [self, original] {
                if (self && original)
                    self->m_mixin->handleToggle(*original);
            },
        .size = 40_w,
        .radius = 999,
        .color = colors.neutral8,
        .center = true,
    });
    pin->setObjectName(pinned ? QStringLiteral("pinned") : QStringLiteral("pin"));
    pin->setCursor(Qt::PointingHandCursor);
    m_pin = pin;
    auto* first = new WRow({ wExpanded(words), pin });

    auto* review = new TCTAButton({ .type = TCTAButtonTypes::normal,
        .child = new WText(wTr(Msg::pageQuizReviewWhy), { .textAlign = WTextAlign::center }),
        .onTap =
            [self] {
                if (self)
                    self->m_mixin->handleReviewWhy();
            },
        .radius = 999 });
    review->setObjectName(QStringLiteral("reviewWhy"));
    m_review = review;
    auto* next = new TCTAButton({ .type = TCTAButtonTypes::gradient,
        .child = new WText(wTr(Msg::commonContinue), { .textAlign = WTextAlign::center }),
        .onTap =
            [self] {
                if (self)
                    self->m_mixin->handleContinue();
            },
        .radius = 999 });
    next->setObjectName(QStringLiteral("continue"));
    m_continue = next;
    auto* second = new WRow({ wExpanded(review), wExpanded(next) }, { .gap = 12_w });

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(quizPagePx(24_w), quizPagePx(20_h), quizPagePx(24_w), quizPagePx(24_h));
    column->setSpacing(quizPagePx(16_h));
    column->addWidget(first);
    column->addWidget(second);
    // No shadow: the panel fades in through an opacity effect, and Qt cannot nest a second
    // effect inside one; a hairline border sets it off instead.
    auto* sheet = new WContainer({
        .child = content,
        .radius = 24_r,
        .color = colors.neutral9,
        .borderWidth = 1,
        .borderColor = colors.divider,
    });
    sheet->setObjectName(QStringLiteral("answerPanel"));
    // The animated panel is created once and later rebuilds swap only what its holder contains, so
    // its shown or hidden state survives a change of content.
    if (!m_panel) {
        m_panelContent = studyHolder();
        m_panel = new WBottomAppearAnimation(false, m_panelContent);
        m_panel->setObjectName(QStringLiteral("panel"));
        m_body->setPanel(m_panel);
    }
    WLayoutItems::replace(m_panelContent, sheet);
}
