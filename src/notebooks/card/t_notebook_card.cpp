#include "notebooks/card/t_notebook_card.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/theme/w_theme_parts.h"
#include "kit/ui/w_keyboard_focus.h"
#include "kit/ui/w_loading.h"
#include "kit/ui/w_ui_animation.h"
#include "sources/views/youtube_details_builder.h"
#include "ui_kit/controls/decorated_text.h"
#include "ui_kit/controls/w_context_menu.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_image_views.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"
#include "ui_kit/widgets/w_text_layout.h"

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

int cardPx(double length)
{
    return std::max(0, int(std::lround(length)));
}

WTextStyle cardDescriptionStyle()
{
    WTextStyle style = myTextTheme().mainbodySmall;
    style.color = myColorTheme().text.withOpacity(0.6);
    return style;
}

WTextStyle cardHighlight(WTextStyle style)
{
    style.color = myColorTheme().primary;
    return style;
}

QWidget* cardRounded(QWidget* child, double width, double height, double radius)
{
    auto* rounded = new ImageWithOverlayContainer(radius, child);
    rounded->setFixedSize(int(std::lround(width)), int(std::lround(height)));
    return rounded;
}

QWidget* cardPicture(const NotebookCardPicture& picture, double size)
{
    return new WImage({ .source = picture.source,
        .cacheKey = picture.cacheKey,
        .fallbackUrl = picture.fallbackUrl,
        .size = size,
        .fit = WBoxFit::cover });
}

// The check circle's slot: the circle slides in from the left as selection mode's animation
// runs, and sits still once it has ended (or without one).
class CardCheckSlot : public QWidget {
public:
    CardCheckSlot(QWidget* check, const WUiAnimation* animation, QWidget* parent)
        : QWidget(parent)
        , m_check(check)
        , m_animation(animation)
    {
        check->setParent(this);
        if (animation)
            connect(animation, &WUiAnimation::ticked, this, [this] { place(); });
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place()
    {
        const double progress = m_animation ? m_animation->value() : 1.0;
        const double slide = -1.0 + QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress);
        // A fixed-size circle without its mark hints no size of its own.
        const QSize size = m_check->sizeHint().expandedTo(m_check->minimumSize());
        m_check->setGeometry(int(std::lround(slide * size.width())), (height() - size.height()) / 2, size.width(), size.height());
    }

    QWidget* m_check;
    QPointer<const WUiAnimation> m_animation;
};

} // namespace

// The card's surface, drawing its content itself: the top row (time and pin), the title and a
// text body, laid out as a column of those with the card's gaps inside its padding. A body that
// is not text is a view placed where the text would be.
class TNotebookCardPanel : public WContainer {
public:
    TNotebookCardPanel(TNotebookCard* card, Params params)
        : WContainer(std::move(params), card)
        , timeText(WTextOptions { .maxLines = 1 })
        , m_card(card)
    {
        // The pin is a tap target of its own inside the card: held, it fades and the card does not.
        // Its tracker, installed after the card's own, sees the pointer first.
        const auto onPin = [this](const QPointF& at) { return this->onPin(at); };
        WTapTracker::attach(this,
            { .onTap =
                    [this] {
                        // The action may rebuild the library and delete this card: nothing touches `this` after.
                        TNotebookCard* target = m_card;
                        const QString id = pinAction;
                        target->act(id);
                    },
                .onPressedChanged = [this](bool pressed) { setPinPressed(pressed); },
                .pressArea = onPin,
                .releaseArea = onPin,
                .tag = QStringLiteral("TNotebookCard.pin"),
                // Return, Enter and Space open the card.
                .keyboard = false });
    }

    // Where each part lies at a width, and the panel's height there.
    struct Geometry {
        int width = -1;
        QRect time;
        QRect pin;
        QRect title;
        QRect body;
        int height = 0;
    };

    QMargins padding;
    int rowGap = 0; // between the time and the pin
    int afterRow = 0; // between the top row and what follows
    int betweenCentre = 0; // between the title and the body
    int pinSide = 0;
    double iconSide = 0;

    WTextStyle timeStyle;
    mutable WTextLayout timeText;
    struct Highlighted {
        WHighlightLayout layout;
        WTextStyle style;
        WTextStyle highlight;
    };
    mutable std::optional<Highlighted> title;
    mutable std::optional<Highlighted> bodyText;
    QWidget* bodyView = nullptr;

    // The pin: a glyph, tapped for `pinAction`, or a view of its own (the spinner).
    QString pinPath;
    std::optional<WColor> pinColor;
    QString pinAction;
    QWidget* pinView = nullptr;

    const Geometry& geometryAt(int width) const
    {
        if (m_geometry.width == width)
            return m_geometry;
        styled();
        Geometry g;
        g.width = width;
        const int inner = std::max(0, width - padding.left() - padding.right());
        const int timeWidth = std::max(0, inner - rowGap - pinSide);
        const int timeHeight = timeText.heightForWidth(timeWidth);
        const int row = std::max(timeHeight, pinSide);
        int y = padding.top();
        g.time = QRect(padding.left(), y + (row - timeHeight) / 2, timeWidth, timeHeight);
        g.pin = QRect(padding.left() + timeWidth + rowGap, y + (row - pinSide) / 2, pinSide, pinSide);
        if (layoutDirection() == Qt::RightToLeft) {
            // The row runs the other way, as a mirrored layout's would.
            g.time.moveLeft(width - g.time.right() - 1);
            g.pin.moveLeft(width - g.pin.right() - 1);
        }
        y += row;
        int gap = afterRow;
        if (title) {
            const int height = title->layout.heightForWidth(inner);
            g.title = QRect(padding.left(), y + gap, inner, height);
            y += gap + height;
            gap = betweenCentre;
        }
        if (bodyText || bodyView) {
            const int height = bodyText ? bodyText->layout.heightForWidth(inner) : viewHeight(bodyView, inner);
            g.body = QRect(padding.left(), y + gap, inner, height);
            y += gap + height;
        }
        g.height = y + padding.bottom();
        m_geometry = g;
        return m_geometry;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return geometryAt(width).height; }

    // The size last measured; before any measure, `width` with each text on one line. Asked by
    // Qt as the card is shown and placed, it lays no text out: the library sizes the card by
    // heightForWidth at its column's width, which is what shapes the texts.
    QSize hint(int width) const
    {
        if (m_geometry.width >= 0)
            return { m_geometry.width, m_geometry.height };
        styled();
        int height = padding.top() + std::max(int(std::ceil(timeText.lineHeight())), pinSide) + padding.bottom();
        if (title)
            height += afterRow + m_titleLine;
        if (bodyText || bodyView)
            height += (title ? betweenCentre : afterRow) + (bodyText ? m_bodyLine : viewHeight(bodyView, width));
        return { width, height };
    }

    // The narrowest the panel goes: the pin and its gap, or a body view's own least width.
    int leastWidth() const
    {
        const int body = bodyView ? QWidgetItem(bodyView).minimumSize().width() : 0;
        return padding.left() + padding.right() + std::max(rowGap + pinSide, body);
    }

    bool pinPressed() const { return m_pinPressed; }
    int layoutsMade() const
    {
        return timeText.layoutsMade() + (title ? title->layout.layoutsMade() : 0)
            + (bodyText ? bodyText->layout.layoutsMade() : 0);
    }
    QStringList timeLines() const
    {
        styled();
        return timeText.drawnLines(geometryAt(width()).time.width());
    }
    QStringList titleLines() const { return linesOf(title, geometryAt(width()).title); }
    QStringList bodyLines() const { return linesOf(bodyText, geometryAt(width()).body); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        WContainer::resizeEvent(event);
        placeViews();
    }

    void paintEvent(QPaintEvent* event) override
    {
        WContainer::paintEvent(event);
        const Geometry& g = geometryAt(width());
        QPainter painter(this);
        // Each part is drawn where its own view would lie, and cut to that place as a view is.
        const QRect dirty = event->rect();
        auto part = [&](const QRect& box, auto&& draw) {
            if (!box.intersects(dirty))
                return;
            painter.save();
            painter.setClipRect(box);
            painter.translate(box.topLeft());
            draw();
            painter.restore();
        };
        part(g.time, [&] { timeText.paint(painter, g.time.width(), m_timeColor, layoutDirection()); });
        if (title)
            part(g.title, [&] { title->layout.paint(painter, g.title.width(), m_titleColor); });
        if (bodyText)
            part(g.body, [&] { bodyText->layout.paint(painter, g.body.width(), m_bodyColor); });
        if (!pinPath.isEmpty()) {
            part(g.pin, [&] {
                painter.setRenderHint(QPainter::Antialiasing);
                if (m_pinPressed)
                    painter.setOpacity(kPressedPinOpacity);
                const double side = std::min({ iconSide, double(g.pin.width()), double(g.pin.height()) });
                const QPointF centre = QRectF(QPointF(0, 0), QSizeF(g.pin.size())).center();
                wPaintSvg(painter, pinPath, QRectF(centre - QPointF(side / 2, side / 2), QSizeF(side, side)), pinColor,
                    devicePixelRatioF());
            });
        }
    }

    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
            restyle();
        if (event->type() == QEvent::LayoutDirectionChange) {
            m_geometry = {};
            placeViews();
            update();
        }
        WContainer::changeEvent(event);
    }

    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::Show:
            // Another default style may be in force; a body view measured as nothing while hidden.
            restyle();
            if (bodyView) {
                m_geometry = {};
                placeViews();
            }
            break;
        case QEvent::LayoutRequest:
            // The body view wants another size: the library measures the card again.
            if (bodyView) {
                m_geometry = {};
                placeViews();
                m_card->updateGeometry();
            }
            break;
        default:
            break;
        }
        return WContainer::event(event);
    }

private:
    static constexpr double kPressedPinOpacity = 0.4;

    void placeViews()
    {
        const Geometry& g = geometryAt(width());
        if (bodyView)
            bodyView->setGeometry(g.body);
        if (pinView)
            pinView->setGeometry(g.pin);
    }

    static int viewHeight(QWidget* view, int width)
    {
        // Measured as a layout item, so the view's size limits count as they would in a layout.
        QWidgetItem item(view);
        return std::max(0, item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height());
    }

    QStringList linesOf(const std::optional<Highlighted>& text, const QRect& box) const
    {
        if (!text)
            return {};
        styled();
        return text->layout.drawnLines(box.width());
    }

    bool onPin(const QPointF& at) const
    {
        return !pinAction.isEmpty() && geometryAt(width()).pin.contains(at.toPoint());
    }

    void setPinPressed(bool pressed)
    {
        if (pressed == m_pinPressed)
            return;
        m_pinPressed = pressed;
        update(geometryAt(width()).pin);
    }

    // The styles in force, resolved once: finding the default style walks the ancestors.
    void styled() const
    {
        if (m_styled)
            return;
        m_styled = true;
        const WTextLayout::Style time = WTextLayout::resolve(this, timeStyle);
        if (timeText.setFont(time.font, time.lineHeight))
            m_geometry = {};
        m_timeColor = time.color;
        auto resolve = [this](std::optional<Highlighted>& text, QColor& color, int& line) {
            if (!text)
                return;
            const WHighlightLayout::Style style = WHighlightLayout::resolve(this, text->style, text->highlight);
            if (text->layout.setStyle(style.font, style.highlight))
                m_geometry = {};
            color = style.color;
            line = int(std::ceil(QFontMetricsF(style.font).height()));
        };
        resolve(title, m_titleColor, m_titleLine);
        resolve(bodyText, m_bodyColor, m_bodyLine);
    }

    void restyle()
    {
        if (!m_styled)
            return;
        m_styled = false;
        const int before = m_geometry.width >= 0 ? m_geometry.height : -1;
        styled();
        update();
        // New fonts take another height: the library measures the card again.
        if (m_geometry.width < 0 && before >= 0)
            m_card->updateGeometry();
    }

    TNotebookCard* m_card;
    mutable Geometry m_geometry;
    mutable bool m_styled = false;
    mutable QColor m_timeColor;
    mutable QColor m_titleColor;
    mutable QColor m_bodyColor;
    mutable int m_titleLine = 0;
    mutable int m_bodyLine = 0;
    bool m_pinPressed = false;
};

NotebookCardValues::Inputs TNotebookCard::inputsOf(const NotebookServices::NotebookCardParams& params)
{
    return { .searchText = params.searchText,
        .notebook = params.notebook,
        .firstSource = params.firstSource,
        .sources = params.sources,
        .selectionMode = params.selectionMode,
        .recorderIdle = params.recorderStopped };
}

TNotebookCard::TNotebookCard(NotebookServices::NotebookCardParams params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_values(NotebookCardValues::resolve(inputsOf(m_params)))
{
    setObjectName(QStringLiteral("NotebookCard"));
    // The keyboard moves from card to card with Tab, in the library's order.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(m_values.title.value_or(QString()));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    WKeyboardFocus::setRadius(this, 12_r);
    const WColorTheme& c = myColorTheme();

    const QMarginsF padding(16_w, 16_h, 16_w, 16_h);
    m_panel = new TNotebookCardPanel(this,
        { .onTap = m_params.onTap,
            .radius = 12_r,
            .color = c.neutral9,
            .boxShadow = myShadow().card(),
            .padding = padding });
    m_panel->setObjectName(QStringLiteral("panel"));
    // The card is the keyboard's stop, not the surface inside it.
    m_panel->setFocusPolicy(Qt::NoFocus);
    TNotebookCardPanel& panel = *m_panel;
    panel.padding = padding.toMargins();
    panel.rowGap = cardPx(8_w);
    panel.afterRow = cardPx(4_h);
    panel.betweenCentre = cardPx(5_h);
    panel.iconSide = 18_w;
    panel.pinSide = cardPx(panel.iconSide);

    WTextStyle timeStyle = myTextTheme().textSmall;
    timeStyle.color = c.text.withOpacity(0.4);
    timeStyle.height = 1.2;
    panel.timeStyle = timeStyle;
    panel.timeText.setText(m_values.timeText);
    switch (m_values.pin) {
    case NotebookCardValues::PinKind::clear:
        panel.pinPath = WIcon::pathOf(QStringLiteral("xmark"));
        panel.pinColor = c.text.withOpacity(0.4);
        panel.pinAction = QStringLiteral("delete");
        break;
    case NotebookCardValues::PinKind::spinner:
        panel.pinView = new WContainer({ .child = new WLoading(5_w), .size = panel.iconSide, .center = true }, m_panel);
        panel.pinView->setObjectName(QStringLiteral("pin"));
        break;
    case NotebookCardValues::PinKind::star:
        panel.pinPath = WIcon::pathOf(m_values.pinned ? QStringLiteral("star.fill") : QStringLiteral("star"));
        panel.pinColor = m_values.pinned ? c.primary : c.text.withOpacity(0.4);
        panel.pinAction = QStringLiteral("toggle");
        break;
    }

    if (m_values.title) {
        WTextStyle style = myTextTheme().titleLargeMedium();
        style.color = c.text;
        panel.title = TNotebookCardPanel::Highlighted {
            WHighlightLayout(m_params.searchText, *m_values.title, 2), style, cardHighlight(style)
        };
    }
    const NotebookCardBody& body = m_values.body;
    if (body.kind == NotebookCardBody::Kind::text) {
        WTextStyle style = cardDescriptionStyle();
        if (body.red)
            style.color = WColors::systemRed;
        panel.bodyText = TNotebookCardPanel::Highlighted {
            WHighlightLayout(m_params.searchText, body.text, body.maxLines), style, cardHighlight(style)
        };
    } else if (QWidget* view = buildBody()) {
        view->setObjectName(QStringLiteral("body"));
        view->setParent(m_panel);
        panel.bodyView = view;
    }

    if (m_params.selectionMode) {
        // The check circle's slot: 38 units once selection mode has come in.
        const bool selected = m_params.selected;
        QWidget* mark = selected ? new WIcon(QStringLiteral("checkmark"), 16_w, c.primary) : nullptr;
        m_check = new WContainer({ .child = mark,
            .onTap = [this, selected] { act(selected ? QStringLiteral("deselect") : QStringLiteral("select")); },
            .size = 26_w,
            .radius = 999,
            .color = c.primary.withOpacity(0.1),
            .center = true });
        m_check->setObjectName(QStringLiteral("check"));
        m_slot = new CardCheckSlot(m_check, m_params.editModeAnimation, this);
        // Beneath the panel, whose shadow falls over the slot.
        m_slot->stackUnder(m_panel);
    }
}

TNotebookCard::~TNotebookCard() = default;

int TNotebookCard::slotWidth() const
{
    return m_slot ? cardPx(38_w) : 0;
}

QWidget* TNotebookCard::panel() const
{
    return m_panel;
}

WContextMenu* TNotebookCard::contextMenu() const
{
    if (!m_menu && !m_values.menu.isEmpty()) {
        auto* self = const_cast<TNotebookCard*>(this);
        // Never shown: it only builds and pops up the menu for the card.
        m_menu = new WContextMenu(m_values.menu, [self](const QString& id) { self->act(id); }, nullptr, self);
        m_menu->hide();
    }
    return m_menu;
}

QRect TNotebookCard::pinRect() const
{
    return m_panel->geometryAt(m_panel->width()).pin.translated(m_panel->pos());
}

bool TNotebookCard::pinPressed() const
{
    return m_panel->pinPressed();
}

QStringList TNotebookCard::timeLines() const
{
    return m_panel->timeLines();
}

QStringList TNotebookCard::titleLines() const
{
    return m_panel->titleLines();
}

QStringList TNotebookCard::bodyLines() const
{
    return m_panel->bodyLines();
}

int TNotebookCard::layoutsMade() const
{
    return m_panel->layoutsMade();
}

QSize TNotebookCard::sizeHint() const
{
    // A card is as wide as its column; this is only what it asks for alone.
    constexpr int kHintWidth = 320;
    const QSize panel = m_panel->hint(kHintWidth - slotWidth());
    return { slotWidth() + panel.width(), panel.height() };
}

QSize TNotebookCard::minimumSizeHint() const
{
    return { slotWidth() + m_panel->leastWidth(), 0 };
}

int TNotebookCard::heightForWidth(int width) const
{
    return m_panel->heightForWidth(std::max(0, width - slotWidth()));
}

void TNotebookCard::resizeEvent(QResizeEvent*)
{
    const int slot = slotWidth();
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    if (m_slot)
        m_slot->setGeometry(mirrored ? width() - slot : 0, 0, slot, height());
    m_panel->setGeometry(mirrored ? 0 : slot, 0, std::max(0, width() - slot), height());
}

void TNotebookCard::keyPressEvent(QKeyEvent* event)
{
    if (!m_params.onTap || !wIsActivationKey(event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat())
        wRunTapHandler(m_params.onTap, QStringLiteral("TNotebookCard"));
}

void TNotebookCard::contextMenuEvent(QContextMenuEvent* event)
{
    WContextMenu* menu = contextMenu();
    if (!menu) {
        event->ignore();
        return;
    }
    event->accept();
    menu->showMenuAt(event->globalPos());
}

void TNotebookCard::act(const QString& id)
{
    if (id == QLatin1String("deselect")) {
        if (m_params.onCancelSelection)
            m_params.onCancelSelection();
        return;
    }
    if (m_params.onAction)
        m_params.onAction(id);
}

QWidget* TNotebookCard::buildPictureStrip(const QList<NotebookCardPicture>& pictures, bool assets)
{
    QList<QWidget*> tiles;
    for (const NotebookCardPicture& picture : pictures)
        tiles.append(cardRounded(cardPicture(picture, 74_w), 74_w, 74_w, assets ? 6_r : 8_r));
    auto* row = new WRow(tiles, { .mainAxisSize = WMainAxisSize::min, .gap = 8_w });
    row->setObjectName(QStringLiteral("pictures"));
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(row);
    layout->addStretch(1);
    // Clipped to the card: a long strip never widens it.
    box->setMinimumWidth(0);
    box->setFixedHeight(int(std::lround(74_w)));
    return box;
}

QWidget* TNotebookCard::buildVideo()
{
    const SourceModel source = *m_params.firstSource;
    const QString term = m_params.searchText;
    const NotebookCardBody fallback = m_values.body;
    return new YoutubeDetailsBuilder(source, [source, term, fallback](QWidget*, const std::optional<YoutubeDetailModel>& details) -> QWidget* {
        const WTextStyle style = cardDescriptionStyle();
        if (!details || !details->thumbnail_url) {
            auto* text = new HighlightText({ .term = term, .text = fallback.text, .maxLines = 4, .textStyle = style,
                .highlightStyle = cardHighlight(style) });
            return text;
        }
        auto* thumb = new QWidget;
        auto* grid = new QGridLayout(thumb);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->addWidget(new WImage({ .source = *details->thumbnail_url, .size = 74_w, .fit = WBoxFit::cover }), 0, 0);
        auto* camera = new WContainer({ .child = new WIcon(QStringLiteral("video.fill"), 18_w, WColors::white),
            .padding = QMarginsF(4_w, 0, 0, 4_w) });
        grid->addWidget(camera, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
        QList<QWidget*> parts { new WRow({ cardRounded(thumb, 74_w, 74_w, 6_r) }, { .mainAxisSize = WMainAxisSize::min }) };
        if (const std::optional<QString> line = NotebookCardValues::videoSearchLine(source, term))
            parts.append(new HighlightText({ .term = term, .text = *line, .maxLines = 1, .textStyle = style,
                .highlightStyle = cardHighlight(style) }));
        return new WColumn(parts, { .crossAxisAlignment = WCrossAxisAlignment::start, .gap = 4_h });
    });
}

// The views of the bodies that are not a text; null for a text body or none.
QWidget* TNotebookCard::buildBody()
{
    const NotebookCardBody& body = m_values.body;
    switch (body.kind) {
    case NotebookCardBody::Kind::none:
    case NotebookCardBody::Kind::text:
        return nullptr;
    case NotebookCardBody::Kind::banner: {
        auto* text = new WText(body.text, { .style = cardDescriptionStyle(), .maxLines = 4, .overflow = WTextOverflow::ellipsis });
        return new WColumn({ text, buildPictureStrip(body.pictures, true) },
            { .crossAxisAlignment = WCrossAxisAlignment::stretch, .gap = 4_h });
    }
    case NotebookCardBody::Kind::pictures:
        return buildPictureStrip(body.pictures, false);
    case NotebookCardBody::Kind::pdfCover: {
        const NotebookCardPicture& cover = body.pictures.first();
        // A page's proportions at 74 units wide.
        auto* image = new WImage({ .source = cover.fallbackUrl.value_or(cover.source),
            .fallbackUrl = cover.source,
            .width = 74_w,
            .height = 74_w * 1.3,
            .fit = WBoxFit::cover });
        return new WRow({ cardRounded(image, 74_w, 74_w * 1.3, 6_r) }, { .mainAxisSize = WMainAxisSize::min });
    }
    case NotebookCardBody::Kind::video:
        return buildVideo();
    }
    return nullptr;
}
