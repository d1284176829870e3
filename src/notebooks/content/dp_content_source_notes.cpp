/*
 * Shows a notebook's title, source pane and notes, with the arrangement chosen by
 * DpContentLayout::resolve(). State changes of the loader, list changes of the note store and new
 * parameters lead to rebuild(), which updates the lasting parts and reassembles the switch around
 * them only when the resolved values differ. Notes take two paths: syncCards() matches the built
 * cards and the grid to the store's list, while syncNote() updates a single card and gathers
 * streamed pieces into one update per frame. Cards are built lazily by the grid and found again by
 * note key.
 */
#include "notebooks/content/dp_content_source_notes.h"

#include "data/keys.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_loading.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "kit/w_string_utils.h"
#include "notebooks/content/dp_content_source_mixin.h"
#include "notebooks/content/t_note_card.h"
#include "notebooks/content/transcribing_placeholder.h"
#include "notebooks/store/notebook_display_title.h"
#include "notes/actions/note_mixin.h"
#include "notes/store/note_provider.h"
#include "shell/layout/mac_desktop_content.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/brief/source_details_brief.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/store/source_provider.h"
#include "sources/wizard/source_utils.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"
#include "ui_kit/scroll/w_scroll_bar2.h"
#include "ui_kit/w_style_utils.h"
#include "ui_kit/widgets/w_stat_builder.h"
#include "ui_kit/widgets/w_text.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Rounds to the nearest pixel instead of cutting off: 11.5 gives 12, where a plain int conversion
// gives 11.
int dpContentPx(double value)
{
    return int(std::lround(value));
}

QWidget* dpContentGap(double height, QWidget* parent)
{
    auto* gap = new QWidget(parent);
    gap->setFixedHeight(dpContentPx(height));
    return gap;
}

QVBoxLayout* dpContentColumn(QWidget* box, double spacing = 0)
{
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(dpContentPx(spacing));
    return column;
}

QWidget* dpContentSmallIndicator()
{
    auto* box = new QWidget;
    auto* column = dpContentColumn(box);
    column->addWidget(new WLoading(12, std::nullopt, true), 0, Qt::AlignCenter);
    return box;
}

} // namespace

namespace DpContentLayout {

// Pure choice of what is on screen. The gap under the pane needs an empty note list and at least
// two sources: with two sources and no notes both pane and paneGap are true, with one source only
// pane is, and the first note removes the gap. The error state leaves the title out even when not
// embedded.
Values resolve(WStat stat, bool notesEmpty, const QList<SourceModel>& sources, bool embedded)
{
    const bool pane = !sources.isEmpty();
    const bool paneGap = pane && notesEmpty && sources.size() > 1;
    switch (stat) {
    case WStat::unset:
        return {};
    case WStat::loading:
        return { .body = Body::loadingIndicator, .title = !embedded, .pane = pane, .paneGap = paneGap };
    case WStat::error:
        return { .body = Body::error, .pane = pane, .paneGap = paneGap };
    case WStat::success:
        break;
    }
    // Only the first source decides. The test of pane comes before first(), which must not be
    // called on an empty list.
    if (notesEmpty && pane && NoteSourceModelExtension::isAudio(sources.first()))
        return { .body = Body::audioWaiting,
            .title = !embedded,
            .pane = pane,
            .paneGap = paneGap,
            .placeholder = SourceTraits::isTranscribing(sources.first()) };
    return { .body = Body::notes, .title = !embedded, .pane = pane, .paneGap = paneGap };
}

int crossAxisCount(bool embedded, const QWidget* context)
{
    return embedded ? MacDesktopContent::notesCrossAxisCount(context)
                    : WStyleUtils::getResponsiveCrossAxisCount(context);
}

} // namespace DpContentLayout


DpContentSourceNotes::DpContentSourceNotes(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_subscriberId(WStringUtils::randomString())
    , m_seekKey(QStringLiteral("dp_content_seek_") + WStringUtils::randomString(10))
{
    const WScreenUtil& screen = WScreenUtil::instance();
    dpContentColumn(this);
    m_loader = new DpContentSourceMixin(m_params.notebook, m_params.isCreate, this);
    m_mixin = new NoteMixin(this);

    m_title = new WText(QString(),
        { .style = myTextTheme().titleMedium.copyWith({ .fontSize = screen.sp(18), .height = 1.4 }),
            .maxLines = 4,
            .overflow = WTextOverflow::ellipsis,
            .textAlign = WTextAlign::start });
    // titleView() finds this box as the parent of m_title, so the text has to stay its direct
    // child; the box, not the text, is what moves between layouts.
    auto* titleBox = new QWidget(this);
    auto* titleRow = dpContentColumn(titleBox);
    titleRow->setContentsMargins(dpContentPx(screen.w(16)), 0, dpContentPx(screen.w(16)), 0);
    titleRow->addWidget(m_title);
    titleBox->hide();

    m_paneGap = dpContentGap(screen.h(16), this);
    m_paneGap->hide();
    // The grid starts with no items; syncCards() supplies the count and the builder once the notes
    // body is shown.
    m_grid = new WMasonryGridView(DpContentLayout::crossAxisCount(m_params.macEmbedded, this), {}, 0,
        { .crossAxisSpacing = screen.w(DpContentLayout::kCrossAxisSpacing),
            .mainAxisSpacing = screen.h(DpContentLayout::kMainAxisSpacing),
            .padding = QMarginsF(screen.w(DpContentLayout::kHorizontalPadding), 0,
                screen.w(DpContentLayout::kHorizontalPadding), screen.h(DpContentLayout::kBottomPadding)),
            // The first frame builds only the cards it shows.
            .cacheExtent = 0 },
        this);
    m_grid->setObjectName(QStringLiteral("notesGrid"));
    WScrollBar2::styleBar(m_grid);
    m_grid->hide();
    m_placeholderGap = dpContentGap(screen.h(96), this);
    m_placeholderGap->hide();

    connect(m_loader, &DpContentSourceMixin::statChanged, this, [this] { rebuild(); });
    m_store = NoteProvider::find();
    if (m_store) {
        connect(m_store, &NoteProvider::noteChanged, this, &DpContentSourceNotes::syncNote);
        connect(m_store, &NoteProvider::changed, this, [this] {
            // A note changed in place reached its card through `noteChanged` already.
            if (m_switchBuilt && m_seenRevision == m_store->listRevision())
                return;
            rebuild();
        });
    }
    // The callbacks below can run after this view is gone, since the frame callback has no
    // receiver object; the guarded pointer turns them into no-ops then.
    QPointer<DpContentSourceNotes> self(this);
    connect(&WEventEmitterExtension::instance(), &WEventEmitterExtension::addedNote, this, [self] {
        // The new note is listed first: bring it into view once it is drawn.
        WCoreUtils::addPostFrameCallback([self](qint64) {
            if (self && self->m_grid)
                self->m_grid->verticalScrollBar()->setValue(0);
        });
    });
    WCoreUtils::addPostFrameCallback([self](qint64) {
        if (self)
            self->chooseHandler();
    });
    // The first rebuild creates the switch and records the list revision in the unset state,
    // before the load starts and its state changes cause further rebuilds.
    rebuild();
    spawn(m_loader->initList(), QStringLiteral("DpContentSourceNotes.initList"));
}

DpContentSourceNotes::~DpContentSourceNotes()
{
    // The destructor body runs before QWidget deletes the children, so the title still exists when
    // its key is released.
    Keys::detailsNotebookTitleKey().unmount(titleView());
}

void DpContentSourceNotes::setParams(Params params)
{
    // The loader only learns the new notebook here; no load starts. A load comes from the
    // constructor or from refresh().
    m_params = std::move(params);
    m_loader->setNotebook(m_params.notebook);
    m_loader->setIsCreate(m_params.isCreate);
    rebuild();
}

WStat DpContentSourceNotes::stat() const
{
    return m_loader->stat();
}

void DpContentSourceNotes::refresh()
{
    spawn(m_loader->initList(true), QStringLiteral("DpContentSourceNotes.refresh"));
}

QWidget* DpContentSourceNotes::titleView() const
{
    return m_title ? m_title->parentWidget() : nullptr;
}

QWidget* DpContentSourceNotes::shownBody() const
{
    return m_switch ? m_switch->shown() : nullptr;
}

std::optional<SourceModel> DpContentSourceNotes::firstSource() const
{
    if (m_params.sources.isEmpty())
        return std::nullopt;
    return m_params.sources.first();
}

// A store with no current notebook counts as ours. A true result also means m_store is not null,
// which the callers rely on when they use it right after.
bool DpContentSourceNotes::storeIsOurs() const
{
    // The store lists one notebook at a time; another notebook's notes are not ours to show.
    return m_store && (!m_store->currentNotebook() || m_store->currentNotebook()->id == m_params.notebook.id);
}

// The order matters: the pane and the placeholder are created or dropped first, because the
// builders run for the switch place only parts that exist, and the cards come last, when the grid
// has its column count.
void DpContentSourceNotes::rebuild()
{
    // Recorded on each rebuild, so the store's changed handler can tell a new list from a note
    // changed in place and skip the latter.
    if (m_store)
        m_seenRevision = m_store->listRevision();
    const bool notesEmpty = !storeIsOurs() || m_store->list().isEmpty();
    const DpContentLayout::Values values
        = DpContentLayout::resolve(stat(), notesEmpty, m_params.sources, m_params.macEmbedded);
    syncTitleAndPane(notesEmpty);
    if (values.placeholder && !m_placeholder) {
        m_placeholder = new TranscribingPlaceholder(firstSource(), [self = QPointer<DpContentSourceNotes>(this)] {
            if (self)
                spawn(refreshTranscribe(self->firstSource()), QStringLiteral("DpContentSourceNotes.refreshTranscribe"));
        });
        m_placeholder->setParent(this);
        m_placeholder->hide();
    } else if (!values.placeholder && m_placeholder) {
        // Its one-second redraw ends with it.
        m_placeholder->hide();
        m_placeholder->deleteLater();
        m_placeholder = nullptr;
    } else if (m_placeholder) {
        m_placeholder->setSource(firstSource());
    }
    // A changed title, source or note alone leaves the values equal, so the parts are updated
    // where they are and the layout is not taken apart.
    if (!m_switchBuilt || values != m_values) {
        m_values = values;
        rebuildSwitch();
    }
    // The pane outlives the error state, so the cap must be lifted again in the others. While it
    // holds, the failure message keeps room below a tall pane.
    if (m_pane)
        m_pane->setMaximumHeight(
            values.body == DpContentLayout::Body::error ? dpContentPx(WScreenUtil::instance().sh(0.6)) : QWIDGETSIZE_MAX);
    applyColumns();
    if (values.body == DpContentLayout::Body::notes)
        syncCards();
}

void DpContentSourceNotes::syncTitleAndPane(bool notesEmpty)
{
    const std::optional<SourceModel> first = firstSource();
    const QString title = NotebookTitles::getDisplayTitle(m_params.notebook, first);
    if (m_title->text() != title)
        m_title->setText(title);
    // With no source left, a pane made earlier keeps its last parameters; resolve() then gives
    // pane as false and the next switch hides it.
    if (!first)
        return;
    const int inset = dpContentPx(WScreenUtil::instance().w(16));
    SourceDetailsBriefParams params { .isNotesEmpty = notesEmpty,
        .source = *first,
        .notebook = m_params.notebook,
        .onTapSuggestion = m_params.onTapSuggestion,
        .insets = QMargins(inset, 0, inset, 0),
        .hasNotes = !notesEmpty,
        .sources = m_params.sources,
        .embedded = m_params.macEmbedded,
        .seekKey = m_seekKey };
    if (!m_pane) {
        m_pane = new SourceDetailsBrief(std::move(params), this);
        m_pane->hide();
        return;
    }
    // hasNotes is the opposite of isNotesEmpty and seekKey is fixed for the life of this view, so
    // neither needs comparing.
    const SourceDetailsBriefParams& old = m_pane->params();
    // The pane is rebuilt only when what it shows changed, not on every note notification.
    if (old.isNotesEmpty != params.isNotesEmpty || !(old.source == params.source) || !(old.notebook == params.notebook)
        || old.sources != params.sources || old.embedded != params.embedded)
        m_pane->setParams(std::move(params));
}

// Sets the visibility and returns the same part, so the call can sit inside addWidget(), which
// gives the part its new parent. Null comes back as null, which is why the builders test m_pane
// before adding it.
QWidget* DpContentSourceNotes::takePart(QWidget* part, bool shown)
{
    if (part)
        part->setVisible(shown);
    return part;
}

void DpContentSourceNotes::rebuildSwitch()
{
    // The lasting parts come back to the view before the old switch goes; it may be the one whose
    // button asked for this, so it goes later.
    for (QWidget* part : { titleView(), static_cast<QWidget*>(m_pane), m_paneGap, static_cast<QWidget*>(m_grid),
             static_cast<QWidget*>(m_placeholder), m_placeholderGap }) {
        if (part) {
            part->hide();
            part->setParent(this);
        }
    }
    if (m_switch) {
        m_switch->hide();
        layout()->removeWidget(m_switch);
        m_switch->deleteLater();
    }
    m_switch = new WStatBuilder({ .stat = stat(),
                                    .builder = [this](QWidget* parent) { return buildSuccess(parent); },
                                    .loadingBuilder = [this](QWidget* parent) { return buildLoading(parent); },
                                    .errorBuilder = [this](QWidget* parent) { return buildError(parent); } },
        this);
    layout()->addWidget(m_switch);
    m_switchBuilt = true;
    // The source pane measures the title through the key while it is shown.
    if (m_values.title)
        Keys::detailsNotebookTitleKey().mount(titleView());
    else
        Keys::detailsNotebookTitleKey().unmount(titleView());
}

// The title and pane keep their natural height; the indicator has the only stretch and is centred
// in what remains.
QWidget* DpContentSourceNotes::buildLoading(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = dpContentColumn(box);
    column->addWidget(takePart(titleView(), m_values.title));
    if (m_pane)
        column->addWidget(takePart(m_pane, m_values.pane));
    column->addWidget(takePart(m_paneGap, m_values.paneGap));
    column->addWidget(dpContentSmallIndicator(), 1);
    return box;
}

// The title is not placed here: resolve() gives no title for an error, and rebuildSwitch() has
// already hidden it under this view.
QWidget* DpContentSourceNotes::buildError(QWidget* parent)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* box = new QWidget(parent);
    auto* column = dpContentColumn(box);
    if (m_pane)
        column->addWidget(takePart(m_pane, m_values.pane));
    column->addWidget(takePart(m_paneGap, m_values.paneGap));
    auto* failure = new QWidget;
    failure->setObjectName(QStringLiteral("loadFailure"));
    auto* centre = dpContentColumn(failure, screen.h(12));
    // This stretch and the equal one after the button keep the message and button in the vertical
    // middle.
    centre->addStretch(1);
    auto* message = new WText(
        wTr(Msg::commonSomethingWentWrong), { .style = myTextTheme().mainbodyMedium, .textAlign = WTextAlign::center });
    message->setObjectName(QStringLiteral("loadFailureText"));
    centre->addWidget(message, 0, Qt::AlignHCenter);
    QPointer<DpContentSourceNotes> self(this);
    auto* button = new TCTAButton({ .type = TCTAButtonTypes::gradient,
        .child = new WText(wTr(Msg::commonRefresh), { .textAlign = WTextAlign::center }),
        .onTap =
            [self] {
                if (self)
                    self->refresh();
            },
        .padding = QMarginsF(screen.w(24), screen.h(10), screen.w(24), screen.h(10)) });
    button->setObjectName(QStringLiteral("loadFailureRefresh"));
    // As wide as its label.
    centre->addWidget(button, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    column->addWidget(failure, 1);
    return box;
}

// Serves both the notes and the audio-waiting body. Spacing between the parts is used only with
// notes, where the title and pane stand directly above the grid.
QWidget* DpContentSourceNotes::buildSuccess(QWidget* parent)
{
    auto* box = new QWidget(parent);
    const bool notes = m_values.body == DpContentLayout::Body::notes;
    auto* column = dpContentColumn(box, notes ? WScreenUtil::instance().h(12) : 0);
    column->addWidget(takePart(titleView(), m_values.title));
    if (m_pane)
        column->addWidget(takePart(m_pane, m_values.pane));
    column->addWidget(takePart(m_paneGap, m_values.paneGap));
    if (notes) {
        column->addWidget(takePart(m_grid, true), 1);
    } else if (m_values.placeholder && m_placeholder) {
        column->addWidget(takePart(m_placeholder, true), 1);
        column->addWidget(takePart(m_placeholderGap, true));
    } else {
        // An audio source that is not being transcribed has no placeholder; the stretch takes the
        // free height and keeps the title and pane at the top.
        column->addStretch(1);
    }
    return box;
}

// The column count can depend on this widget, so it is worked out again on each resize as well as
// on each rebuild.
void DpContentSourceNotes::applyColumns()
{
    m_grid->setCrossAxisCount(DpContentLayout::crossAxisCount(m_params.macEmbedded, this));
}

void DpContentSourceNotes::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyColumns();
}

// Works in two steps: built cards are updated or forgotten, then the grid gets new items, but only
// if the order of keys changed. When the store has moved to another notebook, no note is found for
// the cards and the order becomes empty, which clears the grid.
void DpContentSourceNotes::syncCards()
{
    ++m_listSyncs;
    // Every built card takes its note below, the ones waiting for a stream frame too.
    m_streamed.clear();
    const bool ours = storeIsOurs();
    // Built cards follow their note; the others are built from it when they come into view.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        TNoteCard* card = it.value();
        // A card destroyed elsewhere reads as null here, and its entry is dropped just like that
        // of a note that left the list. Erasing removes only the entry, not the widget.
        const std::optional<NoteModel> note = card && ours ? m_store->getItemByKey(it.key()) : std::nullopt;
        if (!note) {
            it = m_cards.erase(it);
            continue;
        }
        // Unchanged notes are skipped, so a list change that touches one note does not set up the
        // other cards again.
        if (!(card->note() == *note)) {
            card->setParams(cardParams(it.key(), *note));
            ++m_cardUpdates;
        }
        ++it;
    }
    const QStringList order = ours ? m_store->listKeys() : QStringList();
    if (order == m_order)
        return;
    const bool first = m_order.isEmpty();
    // Set before setItems(), because both callbacks look up their key in m_order by index when
    // they are called.
    m_order = order;
    QPointer<DpContentSourceNotes> self(this);
    m_grid->setItems(
        int(m_order.size()),
        [self](int index) -> QWidget* {
            if (!self)
                return nullptr;
            const QString key = self->m_order.value(index);
            auto* card = new TNoteCard(self->cardParams(key, self->noteOfCard(key)));
            self->m_cards.insert(key, card);
            ++self->m_cardsBuilt;
            return card;
        },
        [self](int index) { return self ? self->m_order.value(index) : QString(); });
    // Happens once in the life of the view, for the first list that has notes. If the list empties
    // and fills again, first is true again but m_widened prevents a second run.
    if (first && !m_order.isEmpty() && !m_widened) {
        m_widened = true;
        m_grid->buildVisibleFirst();
    }
}

void DpContentSourceNotes::syncNote(const QString& key)
{
    // Only a built card shows the note; one built later reads it from the store then.
    TNoteCard* card = m_cards.value(key).data();
    if (!card || !storeIsOurs())
        return;
    // Pieces of a stream come many times a frame: the card takes the latest once a frame. The
    // stream's first and last change reach it at once.
    const std::optional<NoteModel> note = m_store->getItemByKey(key);
    // Both the stored note and the one on the card must have ws set to wait for the frame. A
    // change from false to true finds the card still at false and is applied now, true to true is
    // queued, and true to false is applied now.
    if (note && note->ws == true && card->note().ws == true) {
        m_streamed.insert(key);
        // A running timer is not restarted, so a steady stream cannot keep pushing the update
        // back.
        if (!m_streamFrame.isActive())
            m_streamFrame = WUiClock::instance().singleShot(kStreamFrameMs, this, [this] { applyStreamed(); });
        return;
    }
    // Drops a piece still waiting for this note, as the direct update below already takes the
    // latest state from the store.
    m_streamed.remove(key);
    applyNote(key);
}

void DpContentSourceNotes::applyStreamed()
{
    // The set is emptied before the cards are updated, so a key added during the loop is kept for
    // the next frame and does not alter the set being walked.
    const QSet<QString> keys = std::exchange(m_streamed, {});
    for (const QString& key : keys)
        applyNote(key);
}

// Looks up card, store and note afresh, since a queued key may be applied after its card was
// destroyed, its note removed or another notebook opened. In each of these cases nothing happens.
void DpContentSourceNotes::applyNote(const QString& key)
{
    TNoteCard* card = m_cards.value(key).data();
    if (!card || !storeIsOurs())
        return;
    const std::optional<NoteModel> note = m_store->getItemByKey(key);
    if (!note || card->note() == *note)
        return;
    card->setParams(cardParams(key, *note));
    ++m_cardUpdates;
}

// The callbacks keep the key, not the note passed in, and read the note from the store when they
// fire. An action therefore works on the current note, even if the card was set up with an earlier
// one.
TNoteCard::Params DpContentSourceNotes::cardParams(const QString& key, const NoteModel& note)
{
    QPointer<DpContentSourceNotes> self(this);
    return TNoteCard::Params { .note = note,
        .expanded = m_store && m_store->isExpanded(note),
        .onTap =
            [self, key] {
                if (self)
                    self->openNote(key);
            },
        .onExpansionChanged =
            [self, key](bool) {
                if (self)
                    self->m_mixin->handleExpandChanged(self->noteOfCard(key));
            },
        .onAction =
            [self, key](const QString& id) {
                if (self)
                    self->m_mixin->handleNoteCardAction(id, self->noteOfCard(key));
            },
        .onLinkTap =
            [self](const QString& link) {
                // The handler is read at the moment of the tap, so cards built before
                // chooseHandler() ran use it too; while it is empty a tap does nothing.
                if (self && self->m_handler)
                    self->m_handler(link);
            },
        .onTodoToggle =
            [self, key](const TodoModel& item, int index) {
                if (self)
                    spawn(self->m_mixin->handleToggleTodo(item, index, self->noteOfCard(key)),
                        QStringLiteral("DpContentSourceNotes.toggleTodo"));
            } };
}

// Gives a default NoteModel when the store shows another notebook or no longer has the key, so
// callers get a value in any case.
NoteModel DpContentSourceNotes::noteOfCard(const QString& key) const
{
    if (!storeIsOurs())
        return {};
    return m_store->getItemByKey(key).value_or(NoteModel());
}

void DpContentSourceNotes::openNote(const QString& key)
{
    spawn(m_mixin->handleTapNoteCard(noteOfCard(key), m_params.macEmbedded, m_handler),
        QStringLiteral("DpContentSourceNotes.openNote"));
}

// Runs once, after the first frame. The view's own first source wins and the source store's list
// is the fallback; later changes of the sources leave the handler as it is.
void DpContentSourceNotes::chooseHandler()
{
    if (m_handlerChosen)
        return;
    m_handlerChosen = true;
    std::optional<SourceModel> source = firstSource();
    if (!source) {
        if (SourceProvider* store = SourceProvider::find()) {
            const QList<SourceModel> open = store->currentList();
            if (!open.isEmpty())
                source = open.first();
        }
    }
    // The pane was given the same m_seekKey, which ties the links in the notes to this view's own
    // pane.
    if (source)
        m_handler = SourceUtils::createHandleTapLink(*source, m_seekKey);
}
