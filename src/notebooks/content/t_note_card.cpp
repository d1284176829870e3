/*
 * Builds one note's card from nested parts: a context menu wraps the frame, the frame holds an
 * expansion tile, and the tile shows the body and footer holders that TNoteCard creates once.
 * setParams picks the cheapest update: a new tile key rebuilds everything, a changed note
 * refreshes the parts in place, and an equal note only swaps the stored parameters. Whenever a
 * menu or tile is replaced, what it wraps must first be detached, since Qt deletes children with
 * their parent. Helpers supply the bodies for several kinds of note, the long ones inside a scroll
 * area of capped height.
 */
#include "notebooks/content/t_note_card.h"

#include "data/extensions/note_model_extension.h"
#include "data/models/podcast_item.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_loading.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "notes/model/note_share_links.h"
#include "notes/todo/todo_list.h"
#include "shell/services/export_services.h"
#include "shell/services/output_services.h"
#include "shell/services/services.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_context_menu.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/scroll/fading_edge_scroll_view.h"
#include "ui_kit/scroll/w_scroll_controller.h"
#include "ui_kit/tiles/t_expansion_tile.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_gesture_detector.h"
#include "ui_kit/widgets/w_text.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using Body = TNoteCardValues::Body;

namespace {

// In design units: refreshHeight scales it with h() before comparing it with real heights.
constexpr double kNoteCardMaxPreviewHeight = 314;

// The loading mark in place of the chevron: an open arc, one turn a second.
class NoteCardSpinner : public WSpinnerBase {
public:
    NoteCardSpinner()
        : WSpinnerBase(1000, true, nullptr)
        , m_color(myColorTheme().neutral1.withOpacity(0.2).toQColor())
    {
        const int side = int(std::lround(WScreenUtil::instance().w(22)));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        constexpr double kStroke = 3;
        painter.setPen(QPen(m_color, kStroke, Qt::SolidLine, Qt::RoundCap));
        // Inset by half the stroke, so the 3-wide pen stays inside the widget instead of being cut
        // off at its edges.
        const QRectF ring = QRectF(rect()).adjusted(kStroke / 2, kStroke / 2, -kStroke / 2, -kStroke / 2);
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The span
        // of 270 degrees leaves a quarter open, and the negated start turns the arc clockwise as
        // the phase grows: a phase of 0.25 starts it at -90 degrees, at the bottom.
        painter.drawArc(ring, int(-phase() * 360 * 16), 270 * 16);
    }

private:
    QColor m_color;
};

// Caps a preview at the card's preview height; a longer one scrolls inside its faded view. The
// content sits inside a scroll area, so its size changes (a Markdown view parses after a frame)
// are picked up here.
class NoteCardScrollArea : public QWidget {
public:
    explicit NoteCardScrollArea(QWidget* content)
        : m_content(content)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The edges fade into the card, drawn in the expansion tile's colour.
        auto* fading = new WFadingScrollView(
            { .child = content, .gradientFractionOnEnd = 0.25, .color = myColorTheme().neutral9 });
        layout->addWidget(fading);
        for (auto* area : fading->findChildren<QAbstractScrollArea*>())
            area->viewport()->setAutoFillBackground(false);
        if (QWidget* holder = content->parentWidget()) {
            // The scroll area fills what it scrolls; the card shows through instead.
            holder->setAutoFillBackground(false);
            // Qt posts a layout request to the parent when a child's size hint changes, so the
            // holder has to be watched as well as the content.
            holder->installEventFilter(this);
        }
        content->installEventFilter(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Gives the area a first height now, before any event has arrived; later events correct
        // it.
        refreshHeight();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Layout requests count from either watched widget, resizes only from the content. The
        // event is never swallowed, so the scroll area still does its own layout.
        if (event->type() == QEvent::LayoutRequest || (watched == m_content && event->type() == QEvent::Resize))
            refreshHeight();
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Only the width changes how text wraps. Height changes are mostly the result of
        // refreshHeight itself and need no second measurement.
        if (event->size().width() != event->oldSize().width())
            refreshHeight();
    }

private:
    // Fixes the height to what the content needs at the present width, up to the cap. With a scale
    // of 1, content of 120 gives 120 and content of 900 gives 314, the rest being scrolled.
    void refreshHeight()
    {
        // Before the first layout there may be no width yet; 300 stands in so that wrapped text
        // can be measured at all.
        const int width = this->width() > 0 ? this->width() : 300;
        const int natural
            = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
        const int cap = int(std::lround(WScreenUtil::instance().h(kNoteCardMaxPreviewHeight)));
        // The lower bound also turns the -1 of an invalid size hint into 0.
        const int wanted = std::clamp(natural, 0, cap);
        // Setting the height triggers new layout events that lead back here, so an unchanged
        // result must stop. The minimum is checked too, because the height can match by chance
        // before it was ever fixed.
        if (wanted != height() || minimumHeight() != wanted)
            setFixedHeight(wanted);
    }

    // Handed to the fading view in the constructor; kept here only to measure it and to tell its
    // events from the holder's.
    QWidget* m_content;
};

// The gradient over the short video's thumbnail: black from 20 % to 80 % opacity, top to bottom.
class NoteCardThumbnailShade : public QWidget {
public:
    explicit NoteCardThumbnailShade(QWidget* parent)
        : QWidget(parent)
    {
        // Clicks on the shade go on to the widgets around it, so the thumbnail does not block a
        // tap on the card's body.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, WColors::black.withOpacity(0.2).toQColor());
        shade.setColorAt(1, WColors::black.withOpacity(0.8).toQColor());
        painter.fillRect(rect(), shade);
    }
};

// The short video's thumbnail: the template's picture under the shade, a play mark centred, all
// in 4-unit rounded corners.
QWidget* noteCardThumbnail(const std::optional<QString>& icon)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const double side = screen.w(72);
    auto* stack = new QWidget;
    stack->setFixedSize(int(std::lround(side)), int(std::lround(side)));
    if (icon && !icon->isEmpty())
        (new WImage({ .source = *icon, .size = side, .fit = WBoxFit::cover }))->setParent(stack);
    // Created after the picture and before the play mark, because later siblings are stacked on
    // top. Without an icon the shade and the mark are still shown.
    auto* shade = new NoteCardThumbnailShade(stack);
    shade->setGeometry(stack->rect());
    auto* play = new WIcon(QStringLiteral("play.fill"), screen.w(24), WColors::white, stack);
    play->move((stack->width() - play->width()) / 2, (stack->height() - play->height()) / 2);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(stack->rect()), screen.r(4), screen.r(4));
    // The mask cuts all the children at once, so none of them has to round its own corners.
    stack->setMask(QRegion(corners.toFillPolygon().toPolygon()));
    return stack;
}

WTextStyle noteCardContentStyle()
{
    return myTheme().cardTheme().contentStyle;
}

QWidget* noteCardQuestion(const QString& text)
{
    return new WText(text, { .style = noteCardContentStyle(), .maxLines = 4, .overflow = WTextOverflow::ellipsis });
}

QWidget* noteCardErrorText(const QString& text)
{
    return new WText(text, { .style = noteCardContentStyle().copyWith({ .color = WColors::systemRed }) });
}

// Signing needs a storage credential; without one the preview stays empty.
QString noteCardSigned(QString (*sign)(NoteModel&), NoteModel& note)
{
    // Only a WException becomes an empty string; other exceptions go on to the caller.
    try {
        return sign(note);
    } catch (const WException&) {
        return {};
    }
}

// Stacks the audio player over the transcript, one speaker name and text per item. A blank audio
// address drops just the player, and an empty transcript just the lines, so either can appear
// alone.
QWidget* noteCardPodcast(NoteModel& note)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    QList<QWidget*> column;
    if (!noteCardSigned(&NoteSharing::podcastAudioUrl, note).trimmed().isEmpty()) {
        auto* player = new TPlayer(noteCardSigned(&NoteSharing::podcastAudioUrl, note));
        player->setFixedHeight(int(std::lround(screen.h(42))));
        column.append(player);
    }
    QList<QWidget*> lines;
    const OutputServices& outputs = Services::get<OutputServices>();
    const WTextStyle content = noteCardContentStyle();
    for (const PodcastItem& item : NoteModelExtension::lazyPodcastList(note)) {
        auto* speaker
            = new WText(outputs.speakerDisplayName(item), { .style = content.copyWith({ .fontWeight = 600 }) });
        auto* text = new WText(item.text, { .style = content });
        lines.append(
            new WColumn({ speaker, text }, { .crossAxisAlignment = WCrossAxisAlignment::start, .gap = screen.h(8) }));
    }
    if (!lines.isEmpty())
        column.append(new WColumn(lines, { .crossAxisAlignment = WCrossAxisAlignment::start, .gap = screen.h(20) }));
    return new NoteCardScrollArea(
        new WColumn(column, { .crossAxisAlignment = WCrossAxisAlignment::stretch, .gap = screen.h(14) }));
}

// Puts the thumbnail beside a summary of at most four lines. A note without brainrot data gets an
// empty summary, and one without a template a thumbnail without a picture.
QWidget* noteCardShortVideo(NoteModel& note)
{
    const auto brainrot = NoteModelExtension::lazyBrainrot(note);
    const auto option = NoteSharing::brainrotTemplate(note);
    auto* summary = new WText(brainrot ? brainrot->summary.value_or(QString()) : QString(),
        { .style = noteCardContentStyle(), .maxLines = 4, .overflow = WTextOverflow::ellipsis });
    return new WRow({ noteCardThumbnail(option ? option->icon : std::nullopt), wExpanded(summary) },
        { .crossAxisAlignment = WCrossAxisAlignment::start, .gap = WScreenUtil::instance().w(12) });
}

} // namespace

TNoteCardExpansionTile::TNoteCardExpansionTile(Params params, QWidget* parent)
    : QWidget(parent)
    , m_loading(params.loading)
    , m_onExpansionChanged(std::move(params.onExpansionChanged))
    , m_titleText(std::move(params.title))
    , m_titleColor(params.titleColor)
    , m_body(params.body)
    , m_footer(params.footer)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // A card first built while loading starts closed.
    build(params.initiallyExpanded && !m_loading);
}

// Replaces the tile with a new one around the same body and footer, using the current title,
// colour and loading state. Callers must read the open state before the call, as it is lost with
// the old tile.
void TNoteCardExpansionTile::build(bool expanded)
{
    // The body and footer outlive the frame they sit in.
    m_body->setParent(nullptr);
    m_footer->setParent(nullptr);
    // The old title view and spinner belong to the old tile, so both are made anew below.
    delete m_tile;
    m_title = new WText(m_titleText,
        { .style = myTextTheme().titleLargeMedium().copyWith({ .fontWeight = 700, .color = m_titleColor }),
            .maxLines = 1,
            .overflow = WTextOverflow::ellipsis });
    m_spinner = m_loading ? new NoteCardSpinner : nullptr;
    // Copied to a local so that the footer builder captures the widget itself and not this frame.
    QWidget* footer = m_footer;
    m_tile = new TExpansionTile({ .titleView = m_title,
        .child = m_body,
        .trailing = m_spinner,
        .expandable = !m_loading,
        .initiallyExpanded = expanded,
        .onExpansionChanged =
            [this](bool open) {
                // Reads the member when the tile opens or closes, so each rebuilt tile reports to
                // the same callback.
                if (m_onExpansionChanged)
                    m_onExpansionChanged(open);
            },
        .footerBuilder = [footer] { return footer; } });
    // The tile's column aligns its children to the start; the body and the footer's box span
    // the card instead.
    for (QWidget* item : { m_body, m_footer->parentWidget() }) {
        // An empty alignment lets the layout stretch the item over its whole cell. This must
        // follow the tile's construction, which gives the items their parents; an item without a
        // parent or layout is skipped.
        if (item && item->parentWidget() && item->parentWidget()->layout())
            item->parentWidget()->layout()->setAlignment(item, Qt::Alignment());
    }
    m_layout->addWidget(m_tile);
}

void TNoteCardExpansionTile::setTitle(const QString& title, WColor color)
{
    if (title == m_titleText && color == m_titleColor)
        return;
    m_titleText = title;
    m_titleColor = color;
    // The header owns its title view: a new look means a new frame in the same open state.
    build(isExpanded());
}

// Loading closes the card and blocks opening it. An open card that starts loading is rebuilt
// closed, and when loading ends the state read here is still closed, so it does not reopen by
// itself.
void TNoteCardExpansionTile::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    // Must be read before build deletes the tile that holds it.
    const bool open = isExpanded();
    m_loading = loading;
    build(open && !loading);
}

bool TNoteCardExpansionTile::isExpanded() const
{
    return m_tile && m_tile->tile()->isExpanded();
}

void TNoteCardExpansionTile::toggle()
{
    // The tile is built as not expandable while loading; this keeps callers in code to the same
    // rule.
    if (!m_loading)
        m_tile->tile()->toggle();
}

TNoteCardTextButton::TNoteCardTextButton(const QString& text, std::function<void()> onTap, QWidget* parent)
    : TTextButton(text, std::move(onTap), parent)
{ }

TNoteCardActionButton::TNoteCardActionButton(const QString& symbol, std::function<void()> onTap, QWidget* parent)
    : TIconButton({ .icon = new WIcon(symbol, WScreenUtil::instance().w(15)),
                      .onTap = std::move(onTap),
                      .size = TIconButtonSize::medium,
                      .iconSize = WScreenUtil::instance().w(15) },
        parent)
    , m_symbol(symbol)
{ }

// Makes the body and footer holders once and fills them before buildFrame, which hands them to the
// tile. Later updates change what is in the holders, not the holders themselves.
TNoteCard::TNoteCard(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_given(m_params.note)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_bodyHolder = new QWidget;
    auto* bodyLayout = new QVBoxLayout(m_bodyHolder);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    // The callback is looked up in m_params at the time of the tap, so handlers given later
    // through setParams work without rebuilding the view. The other callbacks of the card follow
    // the same pattern.
    m_bodyView = new WGestureDetector({ .child = m_bodyHolder,
        .onTap =
            [this] {
                if (m_params.onTap)
                    m_params.onTap();
            },
        .behavior = WHitTestBehavior::translucent });
    // Both take the card's width: the tile's column aligns its children to the start.
    m_bodyView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_bodyHolder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_footerHolder = new QWidget;
    m_footerHolder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* footerLayout = new QVBoxLayout(m_footerHolder);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    m_tileKey = TNoteCardValues::tileKey(m_params.note);
    fillBody();
    fillFooter();
    buildFrame();
}

// A holder that has a parent is deleted by Qt together with that parent; deleting just the
// parentless ones avoids both a leak and a double delete.
TNoteCard::~TNoteCard()
{
    // The frame may be between builds; the body and footer are ours.
    if (!m_bodyView->parent())
        delete m_bodyView;
    if (!m_footerHolder->parent())
        delete m_footerHolder;
}

void TNoteCard::setParams(Params params)
{
    // Compared with the note as it was given, not with m_params.note, which is passed to helpers
    // by non-const reference. The comparison has to come before the move below.
    const bool sameNote = params.note == m_given;
    m_given = params.note;
    m_params = std::move(params);
    const QString key = TNoteCardValues::tileKey(m_params.note);
    if (key != m_tileKey) {
        // Built afresh, in the open state the host gives.
        m_tileKey = key;
        fillBody();
        fillFooter();
        buildFrame();
        return;
    }
    // The new callbacks are already stored, and nothing visible depends on them.
    if (sameNote)
        return;
    // Each of the two calls rebuilds the tile only if its own value changed, so a note whose text
    // alone grows keeps its tile. The host's expanded flag is not read on this path: the tile's
    // own open state decides.
    m_frame->setLoading(TNoteCardValues::loading(m_params.note));
    m_frame->setTitle(
        NoteModelExtension::cardDisplayTitle(m_params.note), TNoteCardValues::titleColor(m_params.note, isLightMode()));
    fillBody();
    fillFooter();
    rebuildMenu();
}

void TNoteCard::buildFrame()
{
    // Deleting the menu also deletes the frame it wraps, so the body and footer are taken out
    // first and both pointers are reset. On the first build there is no menu and the step is
    // skipped.
    if (m_menu) {
        m_bodyView->setParent(nullptr);
        m_footerHolder->setParent(nullptr);
        delete m_menu;
        m_menu = nullptr;
        m_frame = nullptr;
    }
    m_frame = new TNoteCardExpansionTile({ .title = NoteModelExtension::cardDisplayTitle(m_params.note),
        .titleColor = TNoteCardValues::titleColor(m_params.note, isLightMode()),
        .loading = TNoteCardValues::loading(m_params.note),
        .initiallyExpanded = m_params.expanded,
        .body = m_bodyView,
        .footer = m_footerHolder,
        .onExpansionChanged = [this](bool open) {
            if (m_params.onExpansionChanged)
                m_params.onExpansionChanged(open);
        } });
    ++m_frameBuilds;
    // The remembered items belong to the deleted menu. With m_menu null, rebuildMenu makes a new
    // one in any case and adds it to the layout.
    m_menuItems.clear();
    rebuildMenu();
}

// Replaces the context menu when its items differ from those shown, and keeps the frame, with its
// open state, in both cases.
void TNoteCard::rebuildMenu()
{
    QList<WContextMenuItemV2> items = TNoteCardValues::menuItems(m_params.note);
    const auto same = [](const QList<WContextMenuItemV2>& a, const QList<WContextMenuItemV2>& b) {
        // The form of std::equal with both end iterators also treats lists of different length as
        // unequal.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
            return x.id == y.id && x.title == y.title && x.sfSymbol == y.sfSymbol && x.destructive == y.destructive;
        });
    };
    if (m_menu && same(items, m_menuItems))
        return;
    m_menuItems = items;
    // The menu wraps the frame: a new menu takes the frame over.
    m_frame->setParent(nullptr);
    delete m_menu;
    m_menu = new WContextMenu(
        std::move(items),
        [this](const QString& id) {
            if (m_params.onAction)
                m_params.onAction(id);
        },
        m_frame);
    m_layout->addWidget(m_menu);
}

// Shows the note in the way its body kind asks for. An unchanged Markdown kind keeps its view and
// gets the new text; any other case clears the holder and builds a new view, which stays null if
// there is nothing to show.
void TNoteCard::fillBody()
{
    // Non-const because the signing helpers take the note by non-const reference.
    NoteModel& note = m_params.note;
    const Body kind = TNoteCardValues::bodyKind(note);
    const bool markdown = kind == Body::summaryMarkdown || kind == Body::markdown;
    // The kind itself must be unchanged: going from summaryMarkdown to markdown builds a new view,
    // although both show the same content.
    if (markdown && kind == m_body && m_markdown) {
        // Parsed once per content: a grown text is appended, an equal one is left alone.
        Services::get<ExportServices>().setMarkdownText(m_markdown, NoteModelExtension::lazyContent(note));
        return;
    }
    QLayout* layout = m_bodyHolder->layout();
    // Removes the old view at once, so that the holder does not lay out two bodies together.
    WLayoutItems::clear(layout, { .widgets = WLayoutItems::Widgets::deleteNow });
    m_markdown = nullptr;
    m_body = kind;
    QWidget* view = nullptr;
    switch (kind) {
    case Body::nothing:
        break;
    case Body::question:
        view = noteCardQuestion(TNoteCardValues::questionText(note));
        break;
    case Body::image: {
        const QString url = noteCardSigned(&NoteSharing::mindmapUrl, note);
        // No signed address means no picture: the view stays null and the body is hidden below.
        if (url.isEmpty())
            break;
        view = new WRow(
            { new WImage({ .source = url, .height = WScreenUtil::instance().h(160), .fit = WBoxFit::contain }) },
            { .mainAxisAlignment = WMainAxisAlignment::center });
        break;
    }
    case Body::errorText:
        view = noteCardErrorText(TNoteCardValues::errorText(note));
        break;
    case Body::podcast:
        view = noteCardPodcast(note);
        break;
    case Body::shortVideo:
        view = noteCardShortVideo(note);
        break;
    case Body::todo: {
        // The tick takes the title's colour at 80 % opacity, so it follows both the note and the
        // light or dark mode.
        const WColor tick = TNoteCardValues::titleColor(note, isLightMode()).withOpacity(0.8);
        view = new NoteCardScrollArea(new TodoList({ .items = NoteModelExtension::lazyTodoList(note),
            .onToggle =
                [this](const TodoModel& item, int index) {
                    if (m_params.onTodoToggle)
                        m_params.onTodoToggle(item, index);
                },
            .color = tick,
            .textStyle = noteCardContentStyle() }));
        break;
    }
    case Body::summaryMarkdown:
    case Body::markdown: {
        m_markdown = Services::get<ExportServices>().buildMarkdownView({ .text = NoteModelExtension::lazyContent(note),
                                                                           .style = noteCardContentStyle(),
                                                                           .highlineColor = myColorTheme().text,
                                                                           .onTapLink =
                                                                               [this](const QString& target) {
                                                                                   if (m_params.onLinkTap)
                                                                                       m_params.onLinkTap(target);
                                                                               } },
            nullptr);
        // The scroll area measures the Markdown view again whenever it grows, so text appended
        // later raises the card up to the cap.
        view = new NoteCardScrollArea(m_markdown);
        break;
    }
    }
    if (view)
        layout->addWidget(view);
    // A hidden widget takes no room in a layout, so a note without a body leaves no gap above the
    // footer.
    m_bodyHolder->setVisible(view != nullptr);
}

// Rebuilds the button row only if one of the values it shows has changed. While a note's text
// grows with equal footer values, the same buttons stay in place.
void TNoteCard::fillFooter()
{
    const TNoteCardValues::Footer values = TNoteCardValues::footer(m_params.note);
    if (m_footerRow && values == m_footerValues)
        return;
    m_footerValues = values;
    delete m_footerRow;
    const auto actionOf = [this](const QString& id) {
        // Holds its own copy of the id, since the button calls it long after this method has
        // returned.
        return [this, id] {
            if (m_params.onAction)
                m_params.onAction(id);
        };
    };
    // A plain box row: its stretch makes the row, and so the tile's footer box, span the card.
    m_footerRow = new QWidget;
    auto* row = new QHBoxLayout(m_footerRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(std::lround(WScreenUtil::instance().w(16))));
    // Does the same as a tap on the body.
    row->addWidget(new TNoteCardTextButton(wTr(values.textKey), [this] {
        if (m_params.onTap)
            m_params.onTap();
    }));
    row->addStretch(1);
    // The star is filled for a pinned note, but both looks send the same action id, so the
    // receiver has to work out the direction.
    row->addWidget(new TNoteCardActionButton(
        values.pinned ? QStringLiteral("star.fill") : QStringLiteral("star"), actionOf(QStringLiteral("toggle"))));
    if (values.showExport)
        row->addWidget(
            new TNoteCardActionButton(QStringLiteral("square.and.arrow.up"), actionOf(QStringLiteral("export"))));
    if (values.showCopy)
        row->addWidget(new TNoteCardActionButton(QStringLiteral("square.on.square"), actionOf(QStringLiteral("copy"))));
    m_footerHolder->layout()->addWidget(m_footerRow);
}

// Null unless the body is one of the two Markdown kinds.
QWidget* TNoteCard::markdownView() const
{
    return m_markdown.data();
}
