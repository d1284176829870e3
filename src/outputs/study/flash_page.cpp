/*
 * Shows a note's flash cards as a sliding deck inside a page layout. The quiz mixin holds the
 * cards, the side each shows and the pins; card callbacks go to it, and its changed signal comes
 * back through redraw. The deck is built at the first redraw after loading, and later ones only
 * update the stars. Provider changes go a separate way, to refreshNote alone.
 */
#include "outputs/study/flash_page.h"

#include "data/extensions/note_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_layout_items.h"
#include "notes/actions/note_mixin.h"
#include "notes/store/note_provider.h"
#include "outputs/study/flash_card.h"
#include "outputs/study/quiz_page.h"
#include "outputs/study/quiz_page_mixin.h"
#include "outputs/study/study_deck_page.h"
#include "shell/layout/page_layout.h"
#include "ui_kit/scroll/w_slidable.h"
#include "ui_kit/widgets/w_text.h"

#include <QPointer>
#include <QVBoxLayout>

namespace NME = NoteModelExtension;

FlashPage::FlashPage(NoteModel note, QList<FlashModel> cards, bool isNew, QWidget* parent)
    : QWidget(parent)
    , m_isNew(isNew)
{
    m_mixin = new QuizPageMixin(std::move(note), std::move(cards), this);
    m_noteMixin = new NoteMixin(this, [this] {
        if (m_layout)
            m_layout->runBackAction();
    });
    m_body = new StudyDeckBody;
    // displayedNote reads m_mixin, so the mixin has to exist before this layout is built.
    m_layout = new PageLayout({
        .title = NME::detailsDisplayTitle(displayedNote()),
        .suffix = m_header.tailing,
        .body = m_body,
        .alignBodyWithTitle = true,
    });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_layout);
    connect(m_mixin, &QuizPageMixin::changed, this, &FlashPage::redraw);
    if (NoteProvider* provider = NoteProvider::find())
        connect(provider, &NoteProvider::changed, this, &FlashPage::refreshNote);
    refreshNote();
    // Started last, so that a change reported while loading finds the signal connected and the
    // widgets in place.
    spawn(m_mixin->init(), QStringLiteral("FlashPage.init"));
}

NoteModel FlashPage::displayedNote() const
{
    return studyDisplayedNote(m_mixin->currentItem());
}

FlashCard* FlashPage::cardAt(int position) const
{
    QWidget* page = m_deck ? m_deck->carousel()->pageAt(position) : nullptr;
    return page ? page->findChild<FlashCard*>() : nullptr;
}

void FlashPage::refreshNote()
{
    m_header.refresh(m_layout, m_noteMixin, displayedNote());
}

void FlashPage::redraw()
{
    if (!m_mixin->isLoaded())
        return;
    if (!m_deck) {
        // The body may have no height yet, so the deck is given at least 1.
        m_deck = new WSlidable(
            m_mixin->deckSize(), [this](int position) { return buildCardPage(position); }, {},
            std::max(1, m_body->height()));
        m_deck->setObjectName(QStringLiteral("deck"));
        m_body->setDeck(m_deck);
        return;
    }
    // Positions without a built card are skipped; buildCardPage reads the current pin state when
    // it makes one.
    for (int i = 0; i < m_mixin->deckSize(); ++i) {
        if (FlashCard* card = cardAt(i))
            card->setPinned(m_mixin->isPinned(m_mixin->cards()[i].original_index));
    }
}

// Pins go by the card's original index and turns by its deck position, as the deck's order can
// differ from the note's. A card without an original index has a star that does nothing.
QWidget* FlashPage::buildCardPage(int position)
{
    const FlashModel card = m_mixin->cards().value(position);
    QPointer<FlashPage> self(this);
    const std::optional<qint64> original = card.original_index;
    auto* view = new FlashCard({
        .card = card,
        .isFront = m_mixin->isFront(position),
        .pinned = m_mixin->isPinned(original),
        .onTogglePin =
            [self, original] {
                if (self && original)
                    self->m_mixin->handleToggle(*original);
            },
        .onFlip =
            [self, position] {
                if (self)
                    self->m_mixin->flip(position);
            },
    });
    return studyCardPage(view);
}
