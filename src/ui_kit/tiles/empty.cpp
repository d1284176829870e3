/*
 * Builds an empty-state view from two siblings: a background holding the illustration, and a
 * content box holding the message or the caller's view. The constructor creates the widgets but
 * gives them no geometry. Each resize runs `place()`, which shares the height between picture and
 * content. Sizing the illustration then resizes its picture and the veil painted over it.
 */
#include "ui_kit/tiles/empty.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

// The illustration at 30 % with the page colour closing in from the edges.
class EmptyIllustration : public QWidget {
public:
    explicit EmptyIllustration(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_picture = new WSvgPicture({ .path = wAssetPath(QString::fromLatin1(Empty::kIllustration)),
                                        .fit = WBoxFit::fitWidth,
                                        .color = myColorTheme().icon },
            this);
        // The effect sits on the picture alone, so the veil above it still paints at full
        // strength.
        auto* fade = new QGraphicsOpacityEffect(m_picture);
        fade->setOpacity(0.3);
        m_picture->setGraphicsEffect(fade);
    }
    WSvgPicture* picture() const { return m_picture; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // Picture and veil are both direct children and must cover the same rectangle, or the fade
        // would miss the picture's edges.
        for (QWidget* part : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            part->setGeometry(rect());
    }

private:
    WSvgPicture* m_picture;
};

class EmptyVeil : public QWidget {
public:
    explicit EmptyVeil(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor page = myColorTheme().pageBackground.toQColor();
        // Same colour with zero alpha, so the gradient varies in opacity and brings in no second
        // hue.
        QColor clear = page;
        clear.setAlpha(0);
        const QRectF box = rect();
        // The radius is half the longer side. In a 300 x 200 box it is 150: clear up to about 49
        // from the centre, solid page colour at the left and right edges, and roughly half covered
        // at the middle of the top and bottom edges.
        QRadialGradient veil(box.center(), std::max(box.width(), box.height()) / 2);
        veil.setColorAt(0.325, clear);
        veil.setColorAt(1.0, page);
        painter.fillRect(box, veil);
    }
};

} // namespace

Empty::Empty(QString text, QWidget* child, std::optional<QMarginsF> containerPadding,
    std::optional<QMarginsF> contentPadding, QWidget* parent)
    : QWidget(parent)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    m_containerPadding = containerPadding.value_or(QMarginsF(screen.w(16), 0, screen.w(16), 0));
    m_background = new QWidget(this);
    m_background->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* illustration = new EmptyIllustration(m_background);
    m_illustration = illustration;
    // Created after the picture, so it stacks above it.
    new EmptyVeil(m_illustration);
    // `text` is used only when no `child` is given.
    if (!child) {
        WTextStyle style = myTextTheme().titleLargeHighlight();
        style.color = myColorTheme().neutral2;
        child = new WText(text, { .style = style, .textAlign = WTextAlign::center });
        m_message = child;
    }
    const QMarginsF padding = contentPadding.value_or(QMarginsF(screen.w(3), screen.h(5), screen.w(3), screen.h(5)));
    m_content = new WContainer({ .child = child, .color = myColorTheme().background, .padding = padding }, this);
}

void Empty::place()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    QRectF area = QRectF(rect()).marginsRemoved(m_containerPadding);
    // On wide tablets the area is capped and kept centred: an area from 16 to 984 with a cap of
    // 600 becomes 200 to 800.
    if (WScreenUtil::instance().tabletLayout() && area.width() > screen.w(600)) {
        const double width = screen.w(600);
        area = QRectF(area.center().x() - width / 2, area.top(), width, area.height());
    }
    m_background->setGeometry(area.toAlignedRect());
    // The illustration, then the message below it, the pair centred vertically; the illustration
    // fits the width and gives up height (keeping its shape) where the message needs it.
    const QSize hint = m_content->sizeHint().boundedTo(size());
    const double gap = screen.h(kMessageGap);
    // The cast holds because the constructor stores an `EmptyIllustration` here and nothing
    // reassigns it.
    auto* picture = static_cast<EmptyIllustration*>(m_illustration)->picture();
    const QSizeF natural = picture->sizeHint();
    const double ratio = natural.width() > 0 ? natural.height() / natural.width() : 0;
    // With an area of 300 x 200, a picture ratio of 2/3, a message 60 high and a gap of 12, the
    // room is 128, so the picture becomes 192 x 128 instead of 300 x 200. A picture without a
    // natural width gets ratio 0 and collapses to nothing.
    const double room = std::max(0.0, area.height() - hint.height() - gap);
    const double pictureHeight = std::min(area.width() * ratio, room);
    const double pictureWidth = ratio > 0 ? pictureHeight / ratio : 0;
    const double top = std::max(0.0, (area.height() - pictureHeight - gap - hint.height()) / 2);
    const QRectF box((area.width() - pictureWidth) / 2, top, pictureWidth, pictureHeight);
    m_illustration->setGeometry(box.toAlignedRect());
    // The illustration's geometry is relative to the background, so the background's offset is
    // added. `bottom()` is the last row inside, hence the 1, and rounding up keeps the gap from
    // shrinking.
    const int contentTop = int(std::ceil(m_background->y() + m_illustration->geometry().bottom() + 1 + gap));
    m_content->setGeometry(QRect(QPoint((width() - hint.width()) / 2, contentTop), hint));
    m_content->raise();
}

void Empty::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}
