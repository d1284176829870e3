#pragma once

#include "data/models/note_model.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/models/w_stat.h"
#include "kit/ui/w_ui_clock.h"
#include "notebooks/content/t_note_card.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class DpContentSourceMixin;
class NoteMixin;
class NoteProvider;
class SourceDetailsBrief;
class TranscribingPlaceholder;
class WMasonryGridView;
class WStatBuilder;
class WText;

// What the content view shows, resolved from its state alone.
namespace DpContentLayout {

enum class Body {
    smallIndicator, // nothing loaded yet: a small centred indicator only
    loadingIndicator, // title, pane and the indicator under them
    error, // the pane, then the failure text and its refresh button
    audioWaiting, // an audio notebook without notes: title, pane and maybe the placeholder
    notes, // title, pane and the grid of note cards
};

struct Values {
    Body body = Body::smallIndicator;
    bool title = false;
    bool pane = false;
    // 16 units under the pane: no notes and more than one source.
    bool paneGap = false;
    // Audio on its way: the transcribing placeholder and the bottom bar's height under it.
    bool placeholder = false;
    bool operator==(const Values&) const = default;
};

Values resolve(WStat stat, bool notesEmpty, const QList<SourceModel>& sources, bool embedded);

// Grid metrics in design units: gaps between cards in a column and between columns, the
// horizontal padding and the bottom padding that clears the floating bottom bar.
constexpr double kMainAxisSpacing = 16;
constexpr double kCrossAxisSpacing = 32;
constexpr double kHorizontalPadding = 16;
constexpr double kBottomPadding = 132;

// Columns of the note grid: with `embedded` the split view's count (one column when narrow),
// else the responsive count of the context's width.
int crossAxisCount(bool embedded, const QWidget* context);

} // namespace DpContentLayout

// The notebook page's body: the notebook's title, the pane of its first source and its notes as
// cards in a masonry grid, or, while an audio notebook's audio is on its way, the transcribing
// placeholder. It loads the notes through the note store, follows the store's notifications
// and hands every card action to the note actions. It costs what is on screen: a change to one
// note re-sets that note's card alone (when it is built) and a note being generated does so once
// a frame however many pieces arrive; only a change of the list's notes or order walks the list;
// the first frame builds only the cards it shows (those around the viewport follow, a few per
// event-loop turn).
class DpContentSourceNotes : public QWidget {
    Q_OBJECT
public:
    using LinkHandler = std::function<void(const QString& link)>;

    // How often the card of a note being generated catches up with its stream.
    static constexpr qint64 kStreamFrameMs = 16;

    struct Params {
        NotebookModel notebook;
        QList<SourceModel> sources {};
        bool isCreate = false;
        bool macEmbedded = false;
        std::function<void(const QString&)> onTapSuggestion {};
    };

    explicit DpContentSourceNotes(Params params, QWidget* parent = nullptr);
    ~DpContentSourceNotes() override;

    // The host's rebuild with new inputs.
    void setParams(Params params);
    const Params& params() const { return m_params; }

    WStat stat() const;
    DpContentLayout::Values layoutValues() const { return m_values; }
    // Reloads as the error state's button does: the server may be asked, the store is reset.
    void refresh();

    const QString& subscriberId() const { return m_subscriberId; }
    // The key the source pane's audio player is sought under.
    const QString& seekKey() const { return m_seekKey; }
    // The link handler of the cards' Markdown: chosen once, after the first frame; empty before,
    // and for sources whose links cannot be followed.
    const LinkHandler& handler() const { return m_handler; }
    bool handlerChosen() const { return m_handlerChosen; }

    QWidget* titleView() const;
    SourceDetailsBrief* sourcePane() const { return m_pane; }
    WMasonryGridView* grid() const { return m_grid; }
    TranscribingPlaceholder* placeholder() const { return m_placeholder; }
    // The view the state switch shows now.
    QWidget* shownBody() const;
    // The card of the note under its store key while it is built (near the viewport), else null.
    TNoteCard* cardOf(const QString& key) const { return m_cards.value(key).data(); }
    const QStringList& cardOrder() const { return m_order; }
    // How many cards were made since the view was created.
    int cardsBuilt() const { return m_cardsBuilt; }
    // How often a built card was given a changed note, and how often the whole list was walked
    // (its notes or order changed).
    int cardUpdates() const { return m_cardUpdates; }
    int listSyncs() const { return m_listSyncs; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void rebuildSwitch();
    void syncCards();
    // The store changed the one note under `key` in place.
    void syncNote(const QString& key);
    // Gives the card under `key` its note as the store has it now.
    void applyNote(const QString& key);
    void applyStreamed();
    // Whether the store lists this view's notebook.
    bool storeIsOurs() const;
    void syncTitleAndPane(bool notesEmpty);
    void applyColumns();
    void chooseHandler();
    QWidget* takePart(QWidget* part, bool shown);
    QWidget* buildLoading(QWidget* parent);
    QWidget* buildError(QWidget* parent);
    QWidget* buildSuccess(QWidget* parent);
    std::optional<SourceModel> firstSource() const;
    NoteModel noteOfCard(const QString& key) const;
    TNoteCard::Params cardParams(const QString& key, const NoteModel& note);
    void openNote(const QString& key);

    Params m_params;
    DpContentSourceMixin* m_loader = nullptr;
    NoteMixin* m_mixin = nullptr;
    QPointer<NoteProvider> m_store;
    QString m_subscriberId;
    QString m_seekKey;
    LinkHandler m_handler;
    bool m_handlerChosen = false;
    DpContentLayout::Values m_values;
    bool m_switchBuilt = false;

    WStatBuilder* m_switch = nullptr;
    WText* m_title = nullptr;
    SourceDetailsBrief* m_pane = nullptr;
    QWidget* m_paneGap = nullptr;
    WMasonryGridView* m_grid = nullptr;
    TranscribingPlaceholder* m_placeholder = nullptr;
    QWidget* m_placeholderGap = nullptr;
    QHash<QString, QPointer<TNoteCard>> m_cards;
    QStringList m_order;
    // Cards of notes being generated that wait for the next stream frame.
    QSet<QString> m_streamed;
    WUiTimer m_streamFrame;
    // The store's list revision the view last followed.
    std::optional<quint64> m_seenRevision;
    // The first cards are built for the frame that shows them; the grid's reach widens after.
    bool m_widened = false;
    int m_cardsBuilt = 0;
    int m_cardUpdates = 0;
    int m_listSyncs = 0;
};
