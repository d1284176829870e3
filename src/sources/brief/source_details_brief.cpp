/*
 * Shows a notebook's source or sources as a card, with a suggestion row below it when there are
 * suggestions and no notes. The pane owns the audio player and one body widget: new parameters
 * delete the body, bring the player in line with the source and build the body again. Frames,
 * window changes, a title change, a fetched transcript and short timers lead to a remeasure, which
 * reads the laid-out geometry and passes a height limit to the clip and a height to the gap. The
 * clip cuts the content at that limit and fades its lower edge. Taps, the add button and menu
 * choices end in SourceUtils.
 */
#include "sources/brief/source_details_brief.h"

#include "data/extensions/notebook_model_extension.h"
#include "data/extensions/source_model_extension.h"
#include "data/keys.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "kit/w_string_utils.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/actions/source_context_menu.h"
#include "sources/actions/source_events.h"
#include "sources/brief/source_brief_content.h"
#include "sources/brief/source_brief_rules.h"
#include "sources/brief/source_seek_targets.h"
#include "platform/media/i_audio_player.h"
#include "sources/store/source_provider.h"
#include "sources/views/source_details.h"
#include "sources/views/source_views.h"
#include "sources/wizard/source_utils.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/widgets/w_box_shadow_painter.h"
#include "ui_kit/widgets/w_tap_handler.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWindow>

using namespace NoteSourceModelExtension;

namespace {

// The card's fill: a raised surface in both themes, as the source card.
QColor briefCardColour()
{
    return theming<WColor>(WColors::white, WColor(0xFF1C1C1E)).toQColor();
}

// The card's box: fill, corner radius 16 and the card theme's two soft shadows; with `onTap`
// a tap anywhere no inner control takes is the card's.
class SourceBriefCardBox : public QWidget {
public:
    // The single card passes an empty callback, because its clip and buttons take their own taps;
    // the multiple card passes one for the whole box.
    SourceBriefCardBox(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("briefCard"));
        WTapTracker::attachOnRelease(this, std::move(onTap), QStringLiteral("SourceDetailsBrief"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A widget can't paint outside its own rectangle, so the box is drawn a little smaller to
        // leave the shadows room, most of it below.
        const QRectF box = QRectF(rect()).adjusted(2, 1, -2, -3);
        WBoxShadowPainter::paint(painter, box, 16, myTheme().cardTheme().shadows);
        QPainterPath path;
        path.addRoundedRect(box, 16, 16);
        painter.fillPath(path, briefCardColour());
    }
};

// The fade over the lower quarter of cut content; it lets every tap through.
class SourceBriefFade : public QWidget {
public:
    explicit SourceBriefFade(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor solid = briefCardColour();
        QColor clear = solid;
        // Only the alpha differs between the two stops, so the fade keeps the card's hue in either
        // theme.
        clear.setAlpha(0);
        QLinearGradient fade(0, 0, 0, height());
        fade.setColorAt(0, clear);
        fade.setColorAt(1, solid);
        painter.fillRect(rect(), fade);
    }
};

QMarginsF briefPadding(const SourceModel& source, bool multiple)
{
    // Only a single image card gets the narrow, even padding; the multiple card keeps the wide one
    // even when its `source` is an image.
    if (!multiple && isImage(source))
        return { 10_w, 10_w, 10_w, 10_w };
    return { 16_w, 14_h, 16_w, 14_h };
}

} // namespace

// --- SourceBriefClip

SourceBriefClip::SourceBriefClip(QWidget* content, double maxHeight, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_child(content)
    , m_maxHeight(std::max(0.0, maxHeight))
{
    setObjectName(QStringLiteral("briefContentArea"));
    // The clip becomes the content's parent and so deletes it. The fade is created afterwards and
    // therefore starts above it in the stacking order.
    m_child->setParent(this);
    m_fade = new SourceBriefFade(this);
    m_fade->hide();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Wrapped text needs more height in a narrow card, so the layout must ask for the height at
    // the width it gives; without this flag it would go by the size hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    WTapTracker::attachOnRelease(this, std::move(onTap), QStringLiteral("SourceDetailsBrief"));
}

void SourceBriefClip::setMaxHeight(double maxHeight)
{
    maxHeight = std::max(0.0, maxHeight);
    // qFuzzyCompare compares relatively and is of no use near 0, a limit that can occur here, so
    // both sides are moved up by 1. Returning early spares a layout pass when a remeasure finds
    // the same limit.
    if (qFuzzyCompare(maxHeight + 1, m_maxHeight + 1))
        return;
    m_maxHeight = maxHeight;
    // Nothing moves yet: the layout answers with a new size, and resizeEvent then places the
    // content and the fade.
    updateGeometry();
}

int SourceBriefClip::contentHeight(int width) const
{
    // Asked many times per layout pass; the content's height changes only with the content.
    if (m_measuredWidth == width && m_measuredHeight >= 0)
        return m_measuredHeight;
    // Content that wraps answers for the given width; -1 stands for no answer and leads to the
    // size hint. The result is kept for one width only, so asking for another width measures
    // again.
    const int forWidth = m_child->hasHeightForWidth() ? m_child->heightForWidth(width) : -1;
    m_measuredWidth = width;
    m_measuredHeight = forWidth >= 0 ? forWidth : m_child->sizeHint().height();
    return m_measuredHeight;
}

bool SourceBriefClip::isCut() const
{
    // The limit is truncated just as in heightForWidth, so both agree: with a limit of 300.7,
    // content of 300 px is whole, while 301 px is cut and shown in 300.
    return contentHeight(width()) > int(m_maxHeight);
}

int SourceBriefClip::heightForWidth(int width) const
{
    return std::min(contentHeight(width), int(m_maxHeight));
}

QSize SourceBriefClip::sizeHint() const
{
    // At width 0 wrapped text would have no meaningful height, so the content's preferred width
    // stands in.
    const int w = width() > 0 ? width() : m_child->sizeHint().width();
    return { m_child->sizeHint().width(), heightForWidth(w) };
}

QSize SourceBriefClip::minimumSizeHint() const
{
    // Lets the layout make the clip smaller than its content, down to nothing.
    return { 0, 0 };
}

bool SourceBriefClip::event(QEvent* event)
{
    // The content changed its size (a player became ready, a transcript arrived): without a
    // layout of its own the clip passes that on and places the content again.
    if (event->type() == QEvent::LayoutRequest) {
        // The kept height has to go first, or the layout and placeChild below would both work with
        // the old one.
        m_measuredHeight = -1;
        updateGeometry();
        placeChild();
    }
    return QWidget::event(event);
}

void SourceBriefClip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChild();
}

void SourceBriefClip::placeChild()
{
    // The content keeps its full height even when the clip is lower; the part below the clip's
    // edge is simply not painted, as with any child widget. In a clip higher than its content, the
    // content is stretched to fill it.
    m_child->setGeometry(0, 0, width(), std::max(contentHeight(width()), height()));
    const bool cut = isCut();
    m_fade->setVisible(cut);
    if (cut) {
        // A clip 200 px high gets a fade of 50 px starting at 150.
        const int fade = height() / 4;
        m_fade->setGeometry(0, height() - fade, width(), fade);
        m_fade->raise();
    }
}

// --- SourceDetailsBrief

SourceDetailsBrief::SourceDetailsBrief(SourceDetailsBriefParams params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_cardId(WStringUtils::randomString(6))
    , m_titleHeight(28.4_h)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The player has to exist before the body is built, because the content receives a pointer to
    // it. Watching starts last, when there is a card to measure.
    syncPlayer();
    rebuild();
    start();
}

SourceDetailsBrief::~SourceDetailsBrief()
{
    end();
    // The player bar uses the pane's player: it goes first.
    delete m_body;
    if (m_player) {
        // Disconnected before the release, so that nothing the player signals while closing
        // reaches a pane being destroyed.
        m_player->disconnect(this);
        m_player->release();
    }
}

void SourceDetailsBrief::setParams(SourceDetailsBriefParams params)
{
    m_params = std::move(params);
    // Deleted at once rather than later, because the old content may hold the player that
    // syncPlayer is about to replace. Until rebuild resets them, the pointers to the card and its
    // parts must not be used. The measured limit and gap are kept, so the new card starts with
    // them.
    delete m_body;
    m_body = nullptr;
    syncPlayer();
    rebuild();
}

double SourceDetailsBrief::sourceContentMaxHeight() const
{
    // Once a measurement exists it wins for good, and the title height, which only the fallback
    // uses, no longer matters.
    if (m_sourceContentMaxHeight)
        return *m_sourceContentMaxHeight;
    return SourceBriefRules::fallbackContentMaxHeight(m_titleHeight, m_params.notebook.snippet);
}

void SourceDetailsBrief::start()
{
    const QPointer<SourceDetailsBrief> self(this);
    // 1 and 2: window metrics are watched once the window is known; the first frame measures.
    remeasureAfterFrame();
    // 3: the notebook page has fetched a transcript; the content has grown by then.
    connect(&SourceEvents::instance(), &SourceEvents::transcriptFetched, this, [self] {
        if (self)
            WUiClock::instance().singleShot(500, self, [self] {
                if (self)
                    self->remeasure();
            });
    });
    // 4
    connect(&WEventEmitterExtension::instance(), &WEventEmitterExtension::updatedNotebookTitle, this, [self] {
        // The title's label takes its new height only at the next layout, so measuring right now
        // would read the old one.
        if (self)
            self->remeasureAfterFrame();
    });
    // 5: the suggestions settle in the first moments.
    NotebookModel notebook = m_params.notebook;
    // This runs from the constructor only; parameters set later start no such timers.
    if (!NotebookModelExtension::lazySuggestionList(notebook).isEmpty() && !m_params.hasNotes) {
        for (const qint64 ms : { 100, 200 }) {
            WUiClock::instance().singleShot(ms, this, [self] {
                if (self)
                    self->remeasure();
            });
        }
    }
}

void SourceDetailsBrief::end()
{
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
}

void SourceDetailsBrief::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only when shown is the pane sure to sit in its final window; during construction it may
    // still be without a parent.
    watchWindow();
}

void SourceDetailsBrief::watchWindow()
{
    QWidget* top = window();
    // While the pane is its own top level there is no window to watch yet. Leaving early for a
    // window already watched also keeps screenChanged from being connected again each time the
    // pane is shown.
    if (top == this || top == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = top;
    top->installEventFilter(this);
    // The native handle is null until the window has been created. A change of screen can alter
    // the scale without any resize event, so it is watched separately.
    if (QWindow* handle = top->windowHandle())
        connect(handle, &QWindow::screenChanged, this, [this] {
            if (isVisible())
                remeasureAfterFrame();
        });
}

bool SourceDetailsBrief::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden pane has no geometry worth reading. The event is only observed and goes on to the
    // window as usual.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize && isVisible())
        remeasureAfterFrame();
    return QWidget::eventFilter(watched, event);
}

void SourceDetailsBrief::remeasureAfterFrame()
{
    // The frame callback isn't tied to the pane's life, so it holds a guarded pointer instead of
    // `this`.
    const QPointer<SourceDetailsBrief> self(this);
    WCoreUtils::addPostFrameCallback([self](qint64) {
        if (self)
            self->remeasure();
    });
}

void SourceDetailsBrief::remeasure()
{
    ++m_measureCount;
    // The title goes first because it feeds the fallback limit, which still applies if the card
    // can't be measured in the next step.
    updateTitleHeight();
    updateSourceContentMaxHeight();
}

void SourceDetailsBrief::updateTitleHeight()
{
    QWidget* title = Keys::detailsNotebookTitleKey().currentWidget();
    // A title mounted but not laid out yet (hidden, or never given a size) has no height to give.
    if (!title || !title->isVisible() || !title->testAttribute(Qt::WA_Resized))
        return;
    m_titleHeight = title->height() - 8_h;
    applyMeasures();
}

void SourceDetailsBrief::updateSourceContentMaxHeight()
{
    // Not laid out yet, or gone: the fallback stays.
    if (!m_card || !m_card->isVisible())
        return;
    QWidget* top = window();
    // Taken in window coordinates, as visibleBottom is, since measure subtracts one from the
    // other.
    const double cardTop = m_card->mapTo(top, QPoint(0, 0)).y();
    NotebookModel notebook = m_params.notebook;
    const bool hasSuggestions = !NotebookModelExtension::lazySuggestionList(notebook).isEmpty();
    // The visible bottom is passed as the window height: inside a scroll area the viewport's lower
    // edge is where the room ends.
    const SourceBriefRules::Measured measured
        = SourceBriefRules::measure(visibleBottom(), cardTop, m_card->height(), hasSuggestions);
    m_sourceContentMaxHeight = measured.contentMaxHeight;
    // An unset gap means there were no suggestions, and the last one is kept.
    if (measured.suggestionTopGap)
        m_suggestionTopGap = measured.suggestionTopGap;
    applyMeasures();
}

double SourceDetailsBrief::visibleBottom() const
{
    QWidget* top = window();
    // The nearest enclosing scroll area decides. A viewport starting 50 px down the window and 700
    // px high gives 750; with no scroll area up to the window, the window's own height counts.
    for (QWidget* ancestor = parentWidget(); ancestor && ancestor != top; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor)) {
            const QWidget* viewport = area->viewport();
            return viewport->mapTo(top, QPoint(0, viewport->height())).y();
        }
    }
    return top->height();
}

void SourceDetailsBrief::applyMeasures()
{
    // The multiple card has no clip, and a body without suggestions has no gap, so either may be
    // null. A gap not measured yet is 0 high.
    if (m_clip)
        m_clip->setMaxHeight(sourceContentMaxHeight());
    if (m_gap)
        m_gap->setFixedHeight(qRound(m_suggestionTopGap.value_or(0)));
}

void SourceDetailsBrief::syncPlayer()
{
    // Only a lone audio source gets a player; the multiple card has nothing to play.
    const bool wanted = isAudio(m_params.source) && m_params.sources.size() < 2;
    const QString key = wanted ? SourceProvider::getKey(m_params.source) : QString();
    // The player is replaced only when the source's key changes, so new parameters for the same
    // source don't interrupt playback. An unwanted player has the empty key, which makes a switch
    // away from audio release the old one.
    if (key != m_playerKey) {
        if (m_player) {
            m_player->disconnect(this);
            m_player->release();
        }
        m_player = wanted ? IAudioPlayer::create() : nullptr;
        m_playerKey = key;
    }
    // Without a player there is nothing to seek, so the key is dropped and a target attached
    // earlier is detached.
    const QString seekKey = m_player ? m_params.seekKey : QString();
    if (!m_seekKey.isEmpty() && m_seekKey != seekKey)
        SourceSeekTargets::detach(m_seekKey, this);
    m_seekKey = seekKey;
    if (!seekKey.isEmpty()) {
        SourceSeekTargets::attach(seekKey, this, [this](qint64 seconds) {
            // The member is read at the time of the call, so a seek reaches the current player, or
            // none. Targets are in seconds and the player takes milliseconds: 12 becomes 12000.
            if (!m_player)
                return;
            // Play once the seek is done: the player's seek has returned by then.
            m_player->seek(seconds * 1000);
            m_player->resume();
        });
    }
}

void SourceDetailsBrief::rebuild()
{
    // These pointed into the body just deleted, and not every card fills them all again;
    // applyMeasures and the measuring code rely on null for a part that isn't there.
    m_card = m_content = m_actions = m_add = m_gap = nullptr;
    m_clip = nullptr;
    m_viewAll = nullptr;
    m_suggestions = nullptr;
    m_menu = nullptr;

    // The previous body must already be deleted, or both would stand in the layout.
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, qRound(6_h + 8), 0, 0);
    column->setSpacing(0);
    layout()->addWidget(m_body);

    const bool multiple = m_params.sources.size() >= 2;
    QWidget* card = multiple ? buildMultipleCard() : buildSingleCard();
    auto* cardRow = new QWidget(m_body);
    auto* cardLayout = new QVBoxLayout(cardRow);
    cardLayout->setContentsMargins(m_params.insets.left(), 0, m_params.insets.right(), 0);
    card->setParent(cardRow);
    cardLayout->addWidget(card);
    column->addWidget(cardRow);

    NotebookModel notebook = m_params.notebook;
    const QStringList suggestions = NotebookModelExtension::lazySuggestionList(notebook);
    if (SourceBriefRules::showSuggestions(m_params.isNotesEmpty, suggestions, m_params.sources.size())) {
        m_gap = new QWidget(m_body);
        column->addWidget(m_gap);
        auto* row = new QWidget(m_body);
        row->setObjectName(QStringLiteral("briefSuggestions"));
        // Must equal briefRulesRowHeight in the rules, 96 h in all; otherwise the gap measured
        // there would not fit this row.
        row->setFixedHeight(qRound(64_h + 16_h + 16_h));
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        // The left inset serves both sides of the suggestion row, whereas the card uses left and
        // right separately.
        const double side = m_params.insets.left();
        m_suggestions
            = new TQuickOptionList(suggestions, m_params.onTapSuggestion, QMarginsF(side, 16_h, side, 16_h), row);
        rowLayout->addWidget(m_suggestions);
        column->addWidget(row);
    }
    // Brings the limits known so far to the new clip and gap before they are first shown, without
    // waiting for a remeasure.
    applyMeasures();
    // A widget added to a parent already on screen starts hidden, which is the case after
    // setParams.
    m_body->show();
}

QWidget* SourceDetailsBrief::buildSingleCard()
{
    const QPointer<SourceDetailsBrief> self(this);
    const SourceModel& source = m_params.source;
    auto* box = new SourceBriefCardBox({}, nullptr);
    // Measuring must see the card itself, so the box is kept here although the method returns the
    // menu built around it.
    m_card = box;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(briefPadding(source, false).toMargins());
    column->setSpacing(qRound(SourceBriefRules::contentGap(source, m_params.isNotesEmpty)));

    WTextStyle textStyle = myTextTheme().defaultRegularBody();
    textStyle.color = myColorTheme().text.withOpacity(0.8);
    // The content gets a plain pointer to the player, null for other types; the pane keeps
    // ownership, which is why the body is always deleted before the player goes.
    m_content = buildSourceBriefContent({ .source = source,
                                            .notebook = m_params.notebook,
                                            .isNotesEmpty = m_params.isNotesEmpty,
                                            .textStyle = textStyle,
                                            .player = m_player.get(),
                                            .onTapImage =
                                                [source](int index, const QList<SourceImage>& images) {
                                                    // `source` is a reference into the parameters, but
                                                    // the capture copies it, so a tap never reads a
                                                    // model that setParams has replaced.
                                                    SourceDetails::openImagePreview(source, index, images);
                                                } },
        nullptr);
    // The limit handed over is the measured one if there is one, so a rebuilt card doesn't jump
    // back to the fallback.
    m_clip = new SourceBriefClip(
        m_content, sourceContentMaxHeight(),
        [self] {
            if (self)
                self->handleTap();
        },
        box);
    column->addWidget(m_clip, 0, Qt::AlignTop);
    // Without an actions row the clip is the only item, and the layout's spacing adds nothing
    // below it.
    if (!SourceBriefRules::hideActions(source))
        column->addWidget(buildActions(box));

    m_menu = new SourceContextMenu(
        source,
        [self](const QString& id) {
            if (self)
                self->handleAction(id);
        },
        box);
    return m_menu;
}

QWidget* SourceDetailsBrief::buildMultipleCard()
{
    const QPointer<SourceDetailsBrief> self(this);
    auto* box = new SourceBriefCardBox(
        [self] {
            if (self)
                self->handleTap();
        },
        nullptr);
    // This card has no clip and no menu: its list is shown at full height, and the whole box opens
    // on a tap.
    m_card = box;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(briefPadding(m_params.source, true).toMargins());
    column->setSpacing(qRound(8_h));
    m_content = buildSourceBriefList(m_params.sources, box);
    column->addWidget(m_content);
    column->addWidget(buildActions(box));
    return box;
}

QWidget* SourceDetailsBrief::buildActions(QWidget* parent)
{
    const QPointer<SourceDetailsBrief> self(this);
    m_actions = new QWidget(parent);
    m_actions->setObjectName(QStringLiteral("briefActions"));
    auto* row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(qRound(16_w));
    const qsizetype count = m_params.sources.size();
    // The button and the area around it lead to the same handleTap, so both open the source in the
    // same way.
    m_viewAll = new ViewAllButton(
        wTr(SourceBriefRules::viewButtonKey(m_params.source, count)),
        [self] {
            if (self)
                self->handleTap();
        },
        m_actions);
    row->addWidget(m_viewAll);
    row->addStretch(1);
    if (SourceBriefRules::showAddButton(m_params.source, count)) {
        m_add = new ActionButton({ .icon = QStringLiteral("plus"),
                                     .onTap =
                                         [self] {
                                             // The button uses the id "add", so it takes the same
                                             // path through handleAction as a menu choice.
                                             if (self)
                                                 self->handleAction(QStringLiteral("add"));
                                         },
                                     .iconSize = 15_w },
            m_actions);
        m_add->setObjectName(QStringLiteral("briefAdd"));
        row->addWidget(m_add);
    }
    return m_actions;
}

void SourceDetailsBrief::handleAction(const QString& id, bool withTimestamp, bool withWatermark)
{
    // An id that matches none of the branches is ignored. The two flags matter only for "copy" and
    // "share"; "export" leaves them out.
    const SourceModel& source = m_params.source;
    if (id == QLatin1String("edit")) {
        SourceUtils::handleEditSourceContent(this, source);
    } else if (id == QLatin1String("copy")) {
        SourceUtils::handleCopySourceContent(this, source, withTimestamp, withWatermark);
    } else if (id == QLatin1String("export")) {
        // For audio, "export" shares the recording and so does the same as "export_audio"; other
        // types share their content.
        if (isAudio(source))
            SourceUtils::handleShareSourceAudio(source);
        else
            SourceUtils::handleShareSourceContent(this, source, m_params.notebook);
    } else if (id == QLatin1String("export_audio")) {
        SourceUtils::handleShareSourceAudio(source);
    } else if (id == QLatin1String("add")) {
        const QPointer<SourceDetailsBrief> self(this);
        // The source is copied into the callback, because the parameters may be replaced before
        // the frame is over.
        WCoreUtils::addPostFrameCallback([self, source](qint64) {
            if (self)
                spawn(SourceUtils::handleAddSourceImage(self, source), QStringLiteral("SourceDetailsBrief.add"));
        });
    } else if (id == QLatin1String("share")) {
        SourceUtils::handleShareSourceContent(this, source, m_params.notebook, withTimestamp, withWatermark);
    }
}

void SourceDetailsBrief::handleTap()
{
    // The multiple card comes here too and passes `m_params.source`, not the row that was tapped.
    // The task is started and not waited for.
    spawn(SourceUtils::handleTapSource(this, m_params.source, m_params.notebook, m_params.embedded),
        QStringLiteral("SourceDetailsBrief.open"));
}
