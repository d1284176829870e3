/*
 * Lets the user choose a background video, a voice and whether to leave out the watermark, and
 * closes with the choice as JSON text. The answers live in one JSON object, `m_data`, which is
 * filled with defaults before any control is built. A tap on a card, a voice tile or the switch
 * goes through `setValue`, which stores the answer under its key and calls `rebuild`; that marks
 * the cards and tiles again from `m_data` and replaces the switch row. The continue button pops
 * the sheet with the object as it then stands, and `show` passes on the result that
 * `showOptionsSheet` delivers.
 */
#include "outputs/brainrot/brainrot_config_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "outputs/brainrot/brainrot_data.h"
#include "outputs/options_sheet.h"
#include "outputs/podcast/podcast_data.h"
#include "outputs/podcast/t_audio_option.h"
#include "sources/wizard/upload_audio_sheet.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/scroll/w_scroll_bar2.h"
#include "ui_kit/scroll/w_scroll_controller.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include "ui_kit/widgets/w_box_shadow_painter.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

int brainrotSheetPx(double value)
{
    return int(std::lround(value));
}

// Space at the sides of a section's content.
QWidget* brainrotSheetInset(QWidget* child, double left, double top, double right, double bottom)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(brainrotSheetPx(left), brainrotSheetPx(top), brainrotSheetPx(right), brainrotSheetPx(bottom));
    // Adding the child to the layout also makes the box its parent. The box itself has no parent
    // until the caller places it.
    layout->addWidget(child);
    return box;
}

} // namespace

BrainrotConfigSheet::Card::Card(const WOptionItem& option, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    const WScreenUtil& screen = WScreenUtil::instance();
    setObjectName(QStringLiteral("background_") + option.id);
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    const int pad = brainrotSheetPx(screen.w(8));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(brainrotSheetPx(screen.h(8)));
    column->addWidget(new WImage({ .source = option.icon.value_or(QString()),
        .width = screen.w(120),
        .height = screen.w(160),
        .fit = WBoxFit::fitWidth,
        .radius = screen.r(8) }));
    column->addWidget(new WText(option.name,
        { .style = myTextTheme().mainbodyMedium.copyWith({ .color = myColorTheme().text }),
            .textAlign = WTextAlign::center }));
    // Gives the card a complete look before its first paint; the sheet's `rebuild` marks the
    // chosen one later.
    setSelected(false);
}

void BrainrotConfigSheet::Card::setSelected(bool selected)
{
    m_look = resolveCardLook(selected);
    update();
}

void BrainrotConfigSheet::Card::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is drawn centred on the path's edge, so one pixel is kept free on each side for
    // its outer half: a card of 100 by 200 paints its box as 98 by 198.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = WScreenUtil::instance().r(m_look.radius);
    // Painting goes from back to front: the shadow, the fill over it, then the border, which would
    // be half covered if the fill came later.
    WBoxShadowPainter::paint(painter, box, radius, m_look.shadows);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, m_look.background.toQColor());
    painter.setPen(QPen(m_look.border.toQColor(), m_look.borderWidth));
    painter.drawPath(path);
}

void BrainrotConfigSheet::Card::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press makes this card the receiver of the matching release; an ignored press
    // would pass to the parent, and the release with it.
    event->accept();
}

void BrainrotConfigSheet::Card::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the card before letting go cancels the tap.
    if (rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

nlohmann::ordered_json BrainrotConfigSheet::initialData()
{
    // This JSON type keeps keys in the order they were added, and writing to an existing key keeps
    // its place, so later choices do not reorder the submitted text.
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    data["voice_id"] = "Callirrhoe";
    data["video_id"] = "minecraft";
    data["no_watermark"] = false;
    return data;
}

BrainrotConfigSheet::CardLook BrainrotConfigSheet::resolveCardLook(bool selected)
{
    const bool light = isLightMode();
    const WColor text = myColorTheme().text;
    const WColor card = light ? WColors::white : WColor(0xFF1C1C1E);
    CardLook look;
    look.background = light ? WColors::white : text.withOpacity(0.1);
    // The border is the only thing selection changes. Unselected, it takes the card colour, which
    // in light mode is the white of the background, so no outline shows.
    look.border = selected ? text : card;
    look.shadows = { { .color = WColor(0x0C000000), .offset = QPointF(0, 0), .blurRadius = 20 },
        { .color = WColor(0x0A000000), .offset = QPointF(0, 4), .blurRadius = 10 } };
    return look;
}

BrainrotConfigSheet::BrainrotConfigSheet(QWidget* parent)
    : QWidget(parent)
    , m_data(initialData())
{
    const WScreenUtil& screen = WScreenUtil::instance();
    setObjectName(QStringLiteral("BrainrotConfigSheet"));
    m_scroll = new WScrollController(this);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, brainrotSheetPx(screen.h(32)));
    column->setSpacing(0);
    // Every heading starts where its section's content does, 16 units in: the backgrounds scroll
    // from edge to edge with that space inside, the other two sections are inset whole.
    auto* backgrounds = new FormSection(wTr(Msg::sheetBrainrotVideoBackground), buildBackgrounds());
    // A section without a heading view is left as it is.
    if (WText* heading = backgrounds->titleView()) {
        auto* sectionColumn = static_cast<QVBoxLayout*>(backgrounds->layout());
        // The position has to be read first: wrapping the heading in its inset box moves it out of
        // the section's layout, and the box then takes the place it had.
        const int at = sectionColumn->indexOf(heading);
        sectionColumn->insertWidget(at, brainrotSheetInset(heading, screen.w(16), 0, screen.w(16), 0));
    }
    column->addWidget(backgrounds);
    column->addWidget(brainrotSheetInset(
        new FormSection(wTr(Msg::sheetBrainrotVoiceOfSpeaker), buildVoices()), screen.w(16), 0, screen.w(16), 0));
    column->addSpacing(brainrotSheetPx(screen.h(16)));
    // An empty host that stays in the section while `rebuild` exchanges the watermark row inside
    // it, so the rest of the column is left alone.
    m_switchHost = new QWidget;
    new QVBoxLayout(m_switchHost);
    m_switchHost->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(brainrotSheetInset(
        new FormSection(wTr(Msg::sheetExportExportSettings), m_switchHost), screen.w(16), 0, screen.w(16), 0));
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("brainrotScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(body);
    // The scroll area fills its widget with the window colour: the sheet's own shows through.
    body->setAutoFillBackground(false);
    m_scroll->attach(scroll);

    // Callbacks hold this guarded pointer, which turns null when the sheet is destroyed, so a tap
    // arriving after that does nothing.
    QPointer<BrainrotConfigSheet> self(this);
    m_sheet = new ActionSheet({ .title = wTr(Msg::widgetsActionPopupBrainrotTitle),
        .child = scroll,
        .onTap =
            [self] {
                if (self)
                    self->handleSubmit();
            },
        .btnText = wTr(Msg::commonContinue) });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sheet);
    // Has to come last: it walks the cards and voice tiles and fills the switch host, all of which
    // are created above. It also marks the default choices and builds the first switch.
    rebuild();
}

QWidget* BrainrotConfigSheet::buildBackgrounds()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(
        brainrotSheetPx(screen.w(16)), brainrotSheetPx(screen.h(8)), brainrotSheetPx(screen.w(16)), brainrotSheetPx(screen.h(16)));
    layout->setSpacing(brainrotSheetPx(screen.w(12)));
    QPointer<BrainrotConfigSheet> self(this);
    for (const WOptionItem& option : BrainrotData::instance().options()) {
        const QString id = option.id;
        auto* card = new Card(option, [self, id] {
            if (self)
                self->setValue("video_id", id.toStdString());
        });
        // Both lists grow together, so index i names the same background in each; `rebuild` and
        // `highlightedCards` pair them that way.
        m_cards.append(card);
        m_cardIds.append(id);
        layout->addWidget(card);
    }
    // Takes up the spare width, so a few cards stay at the left at their own size instead of
    // spreading out.
    layout->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("backgroundScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(row);
    // Has to follow `setWidget`, which turns the background fill on for the widget it is given.
    row->setAutoFillBackground(false);
    WScrollBar2::styleBar(scroll, Qt::Horizontal);
    // The vertical bar is off, so the height must hold the cards and the horizontal bar together
    // or the cards would be cut off. It is measured after the cards are added and the bar is
    // styled: a row of 230 with a bar of 8 gives 238.
    scroll->setFixedHeight(row->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
    return scroll;
}

QWidget* BrainrotConfigSheet::buildVoices()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    const int gap = brainrotSheetPx(screen.w(10));
    layout->setHorizontalSpacing(gap);
    layout->setVerticalSpacing(gap);
    const WTextStyle style = myTextTheme().mainbodyMedium.copyWith(
        { .fontSize = screen.sp(14), .height = 1.5, .color = myColorTheme().text });
    const QList<PodcastRole> roles = PodcastData::instance().visibleRoles();
    QPointer<BrainrotConfigSheet> self(this);
    for (int i = 0; i < roles.size(); ++i) {
        const QString id = roles.at(i).id;
        auto* tile = new TAudioOption(
            [self, id] {
                if (self)
                    self->setValue("voice_id", id.toStdString());
            },
            id == text("voice_id"), roles.at(i).name, roles.at(i).preview_audio, style);
        // The name also serves as the tile's key: `rebuild` finds the chosen voice by comparing it
        // with "voice_" and the stored id, so the prefix must be the same in both places.
        tile->setObjectName(QStringLiteral("voice_") + id);
        m_voices.append(tile);
        // Fills two columns row by row: index 3 lands in row 1, column 1, and the last of an odd
        // number stands alone at the left.
        layout->addWidget(tile, i / 2, i % 2);
    }
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    return grid;
}

// Runs on every `rebuild`, so `m_switch` points to the switch made last; a pointer to it should
// not be kept across a change of value.
QWidget* BrainrotConfigSheet::buildWatermark()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(brainrotSheetPx(screen.w(4)));
    row->addWidget(new WText(wTr(Msg::sheetBrainrotRemoveWatermark),
                       { .style = myTextTheme().mainbodyMedium.copyWith({ .color = myColorTheme().text }) }),
        1, Qt::AlignVCenter);
    QPointer<BrainrotConfigSheet> self(this);
    // A missing key reads as false, but a stored value that is not a boolean would throw, so this
    // key must only be given booleans.
    m_switch = new TSwitch({ .value = m_data.value("no_watermark", false),
        .onChanged =
            [self](bool value) {
                if (self)
                    self->setValue("no_watermark", value);
            } });
    m_switch->setObjectName(QStringLiteral("noWatermark"));
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    auto* box = new WContainer({ .child = content,
        .height = screen.h(48),
        .radius = screen.r(16),
        .color = theming(WColors::white, WColor(0xFF1C1C1E)),
        .padding = QMarginsF(screen.w(16), 0, screen.w(10), 0) });
    box->setObjectName(QStringLiteral("watermarkRow"));
    return box;
}

QString BrainrotConfigSheet::text(const char* key) const
{
    const auto it = m_data.find(key);
    // The type is checked before the conversion, which would throw on anything but a string. An
    // absent key and a value of another type both give an empty string.
    if (it == m_data.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

QStringList BrainrotConfigSheet::highlightedCards() const
{
    QStringList ids;
    // Compares the look each card really holds, not the stored id, so the answer reflects what is
    // painted.
    const CardLook chosen = resolveCardLook(true);
    for (qsizetype i = 0; i < m_cards.size(); ++i)
        if (m_cards.at(i)->look() == chosen)
            ids << m_cardIds.at(i);
    return ids;
}

void BrainrotConfigSheet::setValue(const char* key, nlohmann::ordered_json value)
{
    // The key must match the one its reader uses, "video_id", "voice_id" or "no_watermark";
    // another would be added to the object and submitted with it.
    m_data[key] = std::move(value);
    rebuild();
}

void BrainrotConfigSheet::rebuild()
{
    const QString video = text("video_id");
    // Each card is set, not just the new one, which clears the previous choice. An id that matches
    // no card leaves them all unselected.
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        m_cards.at(i)->setSelected(m_cardIds.at(i) == video);
    }
    const QString voice = text("voice_id");
    for (TAudioOption* tile : m_voices)
        tile->setSelected(tile->objectName() == QStringLiteral("voice_") + voice);
    WLayoutItems::replace(m_switchHost, buildWatermark());
}

void BrainrotConfigSheet::handleSubmit()
{
    // The whole object travels as one compact JSON string in the variant, untouched defaults
    // included, so all three keys are there even if the user changed nothing.
    WNavigatorUtils::safePop(this, QVariant(QString::fromStdString(m_data.dump())));
}

QCoro::Task<std::optional<OutputServices::Options>> BrainrotConfigSheet::show(QWidget* context)
{
    // The sheet is created without a parent and handed to `showOptionsSheet`; the task stays in a
    // local until it is moved into the await.
    QCoro::Task<std::optional<OutputServices::Options>> closing = showOptionsSheet(context, new BrainrotConfigSheet);
    co_return co_await std::move(closing);
}
