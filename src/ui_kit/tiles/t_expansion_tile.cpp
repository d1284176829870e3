/*
 * Assembles a card around a `MyExpansionTile`, which receives a header builder and a ready-made
 * body. The body is built once, whereas the builder makes a new header for the current turn and
 * reuses the caller's title and trailing views. That turn drives both the chevron's angle and the
 * header's bottom padding, so the two move together. The audio player bar at the end only supplies
 * a theme default to its base class.
 */
#include "ui_kit/tiles/t_expansion_tile.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/tiles/t_chips.h"
#include "ui_kit/widgets/w_blur_container.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_gesture_detector.h"
#include "ui_kit/widgets/w_text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The expansion header: a tap area over the row with the header's bottom padding.
QWidget* expansionHeader(QWidget* content, double bottom, std::function<void()> onTap)
{
    // The bottom padding lies inside the tap area, so a tap just below the row counts as well. An
    // empty `onTap` gives a header that does not toggle.
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, int(std::lround(bottom)));
    layout->addWidget(content);
    return new WGestureDetector({ .child = box, .onTap = std::move(onTap), .behavior = WHitTestBehavior::translucent });
}

// The chevron, turned about its centre.
class ExpansionChevron : public QWidget {
public:
    ExpansionChevron(double size, double turns)
        : m_turns(turns)
    {
        m_icon = new WIcon(QStringLiteral("chevron.down"), size, myColorTheme().neutral1.withOpacity(0.2), this);
        setFixedSize(int(std::lround(size)), int(std::lround(size)));
        m_icon->setGeometry(rect());
        // The icon only serves as the source of the pixmap; it stays hidden so that it does not
        // show unrotated beneath the painted glyph.
        m_icon->hide();
        // Drawn once while the chevron stands alone: grabbing a hidden child inside a window lays
        // out that whole window first, which a page of many tiles pays on every paint.
        m_glyph = m_icon->grab();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPixmap& glyph = m_glyph;
        // Rotation works about the origin, so the origin moves to the centre first and back
        // afterwards. A turn of 0.5 gives 180 degrees.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(m_turns * 360);
        painter.translate(-width() / 2.0, -height() / 2.0);
        painter.drawPixmap(0, 0, glyph);
    }

private:
    WIcon* m_icon;
    QPixmap m_glyph;
    double m_turns;
};

} // namespace

// With a gap of 32 the padding is 16 when closed (t = 0), 8 halfway (t = 0.25) and 0 when open (t
// = 0.5), where the body's divider provides the spacing.
double TExpansionTile::headerBottomPadding(double headerGap, double t) { return headerGap * std::abs(t - 0.5); }

// The default bottom is 0 because the header's own padding closes the card when folded and the
// body's bottom margin does so when open.
QMarginsF TExpansionTile::resolvePadding(const std::optional<QMarginsF>& padding)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    return padding.value_or(QMarginsF(screen.w(16), screen.h(16), screen.w(16), 0));
}

TExpansionTile::TExpansionTile(Params params, QWidget* parent)
    : QWidget(parent)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const QMarginsF padding = resolvePadding(params.padding);
    m_headerGap = params.headerGap.value_or(screen.h(32));
    QList<QWidget*> body;
    body.append(params.divider ? params.divider : new TDivider(std::nullopt, screen.h(28)));
    if (params.child)
        body.append(params.child);
    // The builder runs once, here, and not again when the tile opens. `footer()` returns the
    // wrapper with the top margin, not the built view, and stays null without a builder.
    if (params.footerBuilder) {
        auto* footer = new QWidget;
        auto* footerLayout = new QVBoxLayout(footer);
        footerLayout->setContentsMargins(0, int(std::lround(padding.top() - screen.h(2))), 0, 0);
        footerLayout->addWidget(params.footerBuilder());
        m_footer = footer;
        body.append(footer);
    }
    auto* bodyBox = new QWidget;
    auto* bodyLayout = new QVBoxLayout(bodyBox);
    // The top padding is repeated below the body, so an open card has equal space at both ends.
    bodyLayout->setContentsMargins(0, 0, 0, int(std::lround(padding.top())));
    bodyLayout->addWidget(new WColumn(body, { .crossAxisAlignment = WCrossAxisAlignment::start }));

    WTextStyle titleStyle
        = params.titleStyle.value_or(myTextTheme().titleLargeMedium().copyWith({ .fontWeight = 700 }));
    const QString title = params.title.value_or(QString());
    QWidget* titleView = params.titleView;
    QWidget* trailing = params.trailing;
    const bool expandable = params.expandable;
    // A local copy, so that the builder below captures the value and not `this`.
    const double gap = m_headerGap;
    const bool initiallyExpanded = params.initiallyExpanded;
    // The header is rebuilt on every animation step: the caller's views move to the new one
    // before the old one goes.
    auto builder = [=, &screen](MyExpansionTile* tile, bool, std::function<void()> toggle) -> QWidget* {
        // Without a tile to ask, the turn comes from the initial state: 0.5 for open, 0 for
        // closed.
        const double t = tile ? tile->iconTurns() : (initiallyExpanded ? 0.5 : 0);
        if (titleView)
            titleView->setParent(nullptr);
        if (trailing)
            trailing->setParent(nullptr);
        QWidget* titlePart = titleView
            ? titleView
            : new WText(title, { .style = titleStyle, .maxLines = 1, .overflow = WTextOverflow::ellipsis });
        // The fallback chevron is created anew with a fixed turn in each header, so it needs no
        // way to update its angle.
        QWidget* end = trailing ? trailing : new ExpansionChevron(screen.w(20), t);
        auto* box = new WContainer({ .child = end, .size = screen.w(24) });
        auto* row = new WRow({ wExpanded(titlePart), box }, { .gap = screen.w(4) });
        // A tile that is not expandable gets an empty handler, yet it can still start open, since
        // `initiallyExpanded` is passed on regardless.
        return expansionHeader(row, headerBottomPadding(gap, t), expandable ? toggle : std::function<void()>());
    };
    m_tile = new MyExpansionTile(builder, bodyBox, params.initiallyExpanded, params.onExpansionChanged);
    auto* card = new WContainer({ .child = m_tile,
        .radius = params.borderRadius.value_or(screen.r(6)),
        .color = params.backgroundColor.value_or(myColorTheme().neutral9),
        .boxShadow = params.shadows.value_or(myShadow().dropShadow1),
        .padding = padding });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
}

double TExpansionTile::currentHeaderPadding() const { return headerBottomPadding(m_headerGap, m_tile->iconTurns()); }

// The theme colour is read once, at construction, and only when no background is given.
TPlayer::TPlayer(
    QString path, std::optional<WColor> background, std::optional<qint64> initialDurationMs, IAudioPlayer* player, QWidget* parent)
    : Player(background.value_or(myColorTheme().neutral7), std::move(path), initialDurationMs, player, parent)
{ }
