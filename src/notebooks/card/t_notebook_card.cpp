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

#include <QGridLayout>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace {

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
    CardCheckSlot(QWidget* check, const WUiAnimation* animation)
        : m_check(check)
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
    const WColorTheme& c = myColorTheme();
    QList<QWidget*> centre;
    if (m_values.title) {
        WTextStyle style = myTextTheme().titleLargeMedium();
        style.color = c.text;
        auto* title = new HighlightText({ .term = m_params.searchText,
            .text = *m_values.title,
            .maxLines = 2,
            .textStyle = style,
            .highlightStyle = cardHighlight(style) });
        title->setObjectName(QStringLiteral("title"));
        centre.append(title);
    }
    if (QWidget* body = buildBody()) {
        body->setObjectName(QStringLiteral("body"));
        centre.append(body);
    }
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(buildTopRow());
    if (!centre.isEmpty()) {
        columnLayout->addSpacing(int(std::lround(4_h)));
        for (qsizetype i = 0; i < centre.size(); ++i) {
            if (i > 0)
                columnLayout->addSpacing(int(std::lround(5_h)));
            columnLayout->addWidget(centre[i]);
        }
    }
    m_panel = new WContainer({ .child = column,
        .onTap = m_params.onTap,
        .radius = 12_r,
        .color = c.neutral9,
        .boxShadow = myShadow().card(),
        .padding = QMarginsF(16_w, 16_h, 16_w, 16_h) });
    m_panel->setObjectName(QStringLiteral("panel"));
    // The card is the keyboard's stop, not the surface inside it.
    m_panel->setFocusPolicy(Qt::NoFocus);
    WKeyboardFocus::setRadius(this, 12_r);

    QWidget* content = m_panel;
    if (!m_values.menu.isEmpty()) {
        m_menu = new WContextMenu(m_values.menu, [this](const QString& id) { act(id); }, m_panel);
        content = m_menu;
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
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
        auto* slot = new CardCheckSlot(m_check, m_params.editModeAnimation);
        slot->setFixedWidth(int(std::lround(38_w)));
        slot->setMinimumHeight(m_check->sizeHint().height());
        layout->addWidget(slot);
    }
    layout->addWidget(content, 1);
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

QWidget* TNotebookCard::buildTopRow()
{
    const WColorTheme& c = myColorTheme();
    WTextStyle timeStyle = myTextTheme().textSmall;
    timeStyle.color = c.text.withOpacity(0.4);
    timeStyle.height = 1.2;
    auto* time = new WText(m_values.timeText, { .style = timeStyle, .maxLines = 1 });
    time->setObjectName(QStringLiteral("time"));
    const double side = 18_w;
    switch (m_values.pin) {
    case NotebookCardValues::PinKind::clear:
        m_pin = new WContainer({ .child = new WIcon(QStringLiteral("xmark"), side, c.text.withOpacity(0.4)),
            .onTap = [this] { act(QStringLiteral("delete")); },
            .size = side,
            .center = true,
            .pressedOpacity = 0.4 });
        break;
    case NotebookCardValues::PinKind::spinner:
        m_pin = new WContainer({ .child = new WLoading(5_w), .size = side, .center = true });
        break;
    case NotebookCardValues::PinKind::star:
        m_pin = new WContainer({ .child = new WIcon(m_values.pinned ? QStringLiteral("star.fill") : QStringLiteral("star"),
                                     side, m_values.pinned ? c.primary : c.text.withOpacity(0.4)),
            .onTap = [this] { act(QStringLiteral("toggle")); },
            .size = side,
            .center = true,
            .pressedOpacity = 0.4 });
        break;
    }
    m_pin->setObjectName(QStringLiteral("pin"));
    return new WRow({ wExpanded(time), m_pin }, { .crossAxisAlignment = WCrossAxisAlignment::center, .gap = 8_w });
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

QWidget* TNotebookCard::buildBody()
{
    const NotebookCardBody& body = m_values.body;
    WTextStyle style = cardDescriptionStyle();
    switch (body.kind) {
    case NotebookCardBody::Kind::none:
        return nullptr;
    case NotebookCardBody::Kind::banner: {
        auto* text = new WText(body.text, { .style = style, .maxLines = 4, .overflow = WTextOverflow::ellipsis });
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
    case NotebookCardBody::Kind::text:
        break;
    }
    if (body.red)
        style.color = WColors::systemRed;
    return new HighlightText(
        { .term = m_params.searchText, .text = body.text, .maxLines = body.maxLines, .textStyle = style, .highlightStyle = cardHighlight(style) });
}
