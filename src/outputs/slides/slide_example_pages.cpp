/*
 * Shows full-screen examples of the two products on black, each page with a back button and a
 * caption laid over its pictures. Both pages hand their pictures and caption to SlideExampleFrame,
 * which stacks a darkening gradient and the text above the content and lets mouse input through to
 * it. InfographicExamplePage turns one picture at a time: its event filter reads drags and arrow
 * keys and calls swipeTo, which changes the picture and crossfades two captions. SlideExamplePage
 * scrolls through a column of slides, and a tap opens the preview at that slide.
 */
#include "outputs/slides/slide_example_pages.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_ui_animation.h"
#include "kit/w_i18n.h"
#include "outputs/slides/slide_image.h"
#include "outputs/slides/slide_static_store.h"
#include "shell/layout/page_layout.h"
#include "sources/details/image_preview_page.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/controls/image_item.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/scroll/pagination_indicators.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Rounds a scaled length to the nearest whole pixel for the Qt calls that take integers.
int slideExamplePx(double value)
{
    return int(std::lround(value));
}

// Black at the bottom edge fading to nothing at the middle; the upper half stays clear.
class SlideExampleGradient : public QWidget {
public:
    // The gradient covers the lower half of the content, so it must let the mouse through or drags
    // and taps there would never reach the pictures.
    SlideExampleGradient()
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("exampleGradient"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Runs upwards from the bottom edge to the widget's middle. The frame gives this widget
        // its own lower half, so in a frame 800 high the widget starts at 400, and the black at
        // 800 has faded out by 600.
        QLinearGradient gradient(QPointF(0, height()), QPointF(0, height() / 2.0));
        gradient.setColorAt(0, Qt::black);
        gradient.setColorAt(1, Qt::transparent);
        painter.fillRect(QRectF(0, height() / 2.0, width(), height() / 2.0), gradient);
    }
};

QWidget* slideExampleBack(QWidget* page)
{
    // The tap callback holds a guarded pointer, so a tap arriving after the page is gone does
    // nothing.
    QPointer<QWidget> target(page);
    auto* back = new WContainer({ .child = new WIcon(QStringLiteral("chevron.left"), 20_w, WColors::white.withOpacity(0.6)),
        .onTap =
            [target] {
                if (target)
                    WNavigatorUtils::safePop(target);
            },
        .center = true });
    back->setObjectName(QStringLiteral("exampleBack"));
    return back;
}

WTextStyle slideExampleTitleStyle()
{
    WTextStyle style = myTextTheme().mainbodyMedium;
    style.fontSize = 26_sp;
    style.fontWeight = 600;
    style.color = WColors::white;
    return style;
}

WTextStyle slideExampleBodyStyle()
{
    WTextStyle style = myTextTheme().mainbodyMedium;
    style.color = WColors::white;
    return style;
}

PageLayout* slideExampleLayout(QWidget* back, QWidget* body)
{
    return new PageLayout({ .backgroundColor = WColors::black,
        .prefix = back,
        .body = body,
        .systemOverlayStyle = WSystemUiOverlayStyle::light });
}

} // namespace

// --- SlideExampleFrame

SlideExampleFrame::SlideExampleFrame(QWidget* content, QWidget* textBlock, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_gradient(new SlideExampleGradient)
    , m_text(textBlock)
{
    // Reparenting makes the frame the owner of all three layers, which are then deleted with it.
    m_content->setParent(this);
    m_gradient->setParent(this);
    m_text->setParent(this);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget* child : m_text->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Places the layers by hand, since they overlap and no layout manages them. The content fills the
// frame, the gradient takes the lower half and the text sits at the bottom.
void SlideExampleFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_content->setGeometry(rect());
    // Integer halving: at a height of 801 the half is 400 and the gradient starts at 401, so it
    // still ends exactly at the bottom edge.
    const int half = height() / 2;
    m_gradient->setGeometry(0, height() - half, width(), half);
    const int side = slideExamplePx(20_w);
    const int textWidth = std::max(0, width() - 2 * side);
    // Wrapped text gets taller as it gets narrower, so the height is asked for at the real width,
    // and the size hint serves only when there is no such relation. In a frame 800 high, a text of
    // 120 with a margin of 16 starts at 664.
    const int textHeight = m_text->hasHeightForWidth() ? m_text->heightForWidth(textWidth) : m_text->sizeHint().height();
    m_text->setGeometry(side, height() - textHeight - slideExamplePx(16_h), textWidth, textHeight);
    // The order matters: the gradient goes above the content, then the text above the gradient, or
    // the caption would be darkened too.
    m_gradient->raise();
    m_text->raise();
}

// --- InfographicExamplePage

QString InfographicExamplePage::imagePath(int index)
{
    return QString::fromLatin1(SlideStaticStore::kPresentation) + QStringLiteral("infographic_example%1.png").arg(index);
}

namespace {

// The examples' texts, by index.
constexpr QLatin1StringView kExampleTitles[] = { Msg::pageInfographicExampleExample0Title,
    Msg::pageInfographicExampleExample1Title, Msg::pageInfographicExampleExample2Title };
// Runs parallel to kExampleTitles and to the numbers in imagePath, so an example has to keep the
// same index in all three.
constexpr QLatin1StringView kExampleDescriptions[] = { Msg::pageInfographicExampleExample0Description,
    Msg::pageInfographicExampleExample1Description, Msg::pageInfographicExampleExample2Description };

} // namespace

// Clamps instead of failing: -1 gives the first key and 7 the last of the three. descriptionKey
// does the same, so a title and its description stay paired even for an index out of range.
QLatin1StringView InfographicExamplePage::titleKey(int index)
{
    return kExampleTitles[std::clamp(index, 0, int(std::size(kExampleTitles)) - 1)];
}

QLatin1StringView InfographicExamplePage::descriptionKey(int index)
{
    return kExampleDescriptions[std::clamp(index, 0, int(std::size(kExampleDescriptions)) - 1)];
}

InfographicExamplePage::InfographicExamplePage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("InfographicExamplePage"));
    m_pager = new QWidget;
    m_pager->setObjectName(QStringLiteral("examplePager"));
    // Shows one picture at a time; swipeTo picks it by index, so the pictures are added in example
    // order.
    m_pages = new QStackedLayout(m_pager);
    for (int i = 0; i < kCount; ++i) {
        auto* image = new SlideImage(std::nullopt, SlideStaticStore::url(imagePath(i)));
        m_images.append(image);
        m_pages->addWidget(image);
        image->zoom()->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        // Mouse events go first to the picture's inner zoom widget, so it is watched as well as
        // the pager around it.
        image->zoom()->installEventFilter(this);
    }
    m_pager->installEventFilter(this);

    auto* text = new QWidget;
    auto* column = new QVBoxLayout(text);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* captions = new QWidget;
    auto* stack = new QStackedLayout(captions);
    // Both captions stay visible on top of each other, which the crossfade needs; the default mode
    // would hide one of them.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_previous = makeCaption();
    m_current = makeCaption();
    stack->addWidget(m_previous.column);
    stack->addWidget(m_current.column);
    // At rest the previous caption is fully transparent and the current one opaque, the same state
    // a finished fade leaves.
    m_previous.opacity->setOpacity(0);
    column->addWidget(captions);
    column->addSpacing(slideExamplePx(8_h));
    m_dots = new PaginationIndicators({ .count = kCount,
        .currentIndex = 0,
        .color = WColors::white.withOpacity(0.4),
        .activeColor = WColors::white });
    m_dots->setObjectName(QStringLiteral("exampleDots"));
    column->addWidget(m_dots, 0, Qt::AlignLeft);
    column->addSpacing(slideExamplePx(8_h));
    m_current.title->setText(wTr(titleKey(0)));
    m_current.description->setText(wTr(descriptionKey(0)));

    m_fade = new WUiAnimation(kFadeMs, this);
    // Puts the animation at its end, so fadeValue reports a finished fade before the first swipe.
    m_fade->setValue(1);
    // The two opacities add up to 1 on each tick: at 0.25 the new caption has 0.25 and the old one
    // 0.75.
    connect(m_fade, &WUiAnimation::ticked, this, [this](double value) {
        m_current.opacity->setOpacity(value);
        m_previous.opacity->setOpacity(1 - value);
    });

    m_back = slideExampleBack(this);
    m_frame = slideExampleLayout(m_back, new SlideExampleFrame(m_pager, text));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    setFocusPolicy(Qt::StrongFocus);
}

// Builds an empty caption whose texts are filled in later. The opacity effect sits on the column,
// so title and description fade as one. Each caption needs an effect of its own, because an effect
// can serve only one widget, and that widget owns it.
InfographicExamplePage::Caption InfographicExamplePage::makeCaption()
{
    Caption caption;
    caption.column = new QWidget;
    auto* layout = new QVBoxLayout(caption.column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(slideExamplePx(4_h));
    caption.title = new WText(QString(), { .style = slideExampleTitleStyle() });
    caption.description = new WText(QString(), { .style = slideExampleBodyStyle() });
    layout->addWidget(caption.title);
    layout->addWidget(caption.description);
    caption.opacity = new QGraphicsOpacityEffect(caption.column);
    caption.opacity->setOpacity(1);
    caption.column->setGraphicsEffect(caption.opacity);
    return caption;
}

// Swipes copy texts between the two captions and don't swap the widgets, so this pointer stays
// valid and names the newest title even in mid-fade.
WText* InfographicExamplePage::titleText() const
{
    return m_current.title;
}

WText* InfographicExamplePage::descriptionText() const
{
    return m_current.description;
}

double InfographicExamplePage::fadeValue() const
{
    return m_fade->value();
}

// Moves to another example. The index is clamped, so a swipe past either end lands on the current
// page and returns before any fade starts. The current texts are copied to the previous caption
// before they are overwritten, or the new text would fade out against itself. A swipe during a
// running fade restarts it from the texts shown as current.
void InfographicExamplePage::swipeTo(int index)
{
    index = std::clamp(index, 0, kCount - 1);
    if (index == m_index)
        return;
    m_index = index;
    m_pages->setCurrentIndex(index);
    // The old texts fade out as the new ones fade in.
    m_previous.title->setText(m_current.title->text());
    m_previous.description->setText(m_current.description->text());
    m_current.title->setText(wTr(titleKey(index)));
    m_current.description->setText(wTr(descriptionKey(index)));
    // Sets the opening state by hand, so the new text doesn't flash at full strength before the
    // first tick.
    m_current.opacity->setOpacity(0);
    m_previous.opacity->setOpacity(1);
    m_fade->setValue(0);
    m_fade->forward();
    m_dots->setCurrentIndex(index);
}

// Watches the pager and the zoom widgets inside it. Mouse events are noted but passed on, so the
// pictures still get them; only the arrow keys are consumed.
bool InfographicExamplePage::eventFilter(QObject* watched, QEvent* event)
{
    // A horizontal drag of a quarter of the page turns it; the arrow keys do too.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_pressed = true;
        // Global coordinates keep press and release comparable whichever watched widget receives
        // them.
        m_pressAt = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        break;
    case QEvent::MouseButtonRelease:
        // Clearing the flag makes a release count once, even if the inner widget ignores it and Qt
        // then offers it to the pager as well.
        if (m_pressed) {
            m_pressed = false;
            const int dx = static_cast<QMouseEvent*>(event)->globalPosition().toPoint().x() - m_pressAt.x();
            // The quarter is a whole number: at a width of 390 it is 97, so the drag must cover at
            // least 98 pixels. Dragging left goes to the next example, dragging right to the
            // previous one.
            if (std::abs(dx) > m_pager->width() / 4)
                swipeTo(m_index + (dx < 0 ? 1 : -1));
        }
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            // The key is consumed at the first and last example too, where the clamp in swipeTo
            // leaves the page as it is.
            swipeTo(m_index + (key == Qt::Key_Right ? 1 : -1));
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// --- SlideExamplePage

QString SlideExamplePage::imagePath(int index)
{
    return QString::fromLatin1(SlideStaticStore::kPresentation) + QStringLiteral("slide_example_%1.webp").arg(index);
}

// The list is in slide order; the constructor and openPreview both build from it, so a slide's
// position means the same picture in both.
QStringList SlideExamplePage::imageUrls()
{
    QStringList urls;
    for (int i = 0; i < kCount; ++i)
        urls.append(SlideStaticStore::url(imagePath(i)));
    return urls;
}

SlideExamplePage::SlideExamplePage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SlideExamplePage"));
    // Taken once from the screen, because the pictures need a width before this page has been laid
    // out.
    const double width = WScreenUtil::instance().screenWidth();
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    // The bottom margin lets the last slide scroll up from under the caption laid over the end of
    // the list.
    column->setContentsMargins(0, 0, 0, slideExamplePx(130_h));
    column->setSpacing(slideExamplePx(8_h));
    const QStringList urls = imageUrls();
    QPointer<SlideExamplePage> self(this);
    for (int i = 0; i < urls.size(); ++i) {
        auto* image = new WImage({ .source = urls.at(i),
            .cached = true,
            .placeholder =
                [width] {
                    // Holds a slide's place while it loads, so the column already has height to
                    // scroll.
                    auto* box = new QWidget;
                    box->setObjectName(QStringLiteral("examplePlaceholder"));
                    box->setFixedSize(slideExamplePx(width), slideExamplePx(width * kPlaceholderRatio));
                    return box;
                },
            .width = width,
            .fit = WBoxFit::fitWidth });
        image->setObjectName(QStringLiteral("exampleSlide:%1").arg(i));
        m_images.append(image);
        auto* tappable = new WContainer({ .child = image,
            .onTap =
                [self, i] {
                    if (self)
                        self->openPreview(i);
                },
            .pressedOpacity = 1 });
        column->addWidget(tappable);
        // Once loaded, the picture takes the height its width gives it.
        connect(image, &WImage::stateChanged, image, [image, width] {
            // A failed or pending load has a null picture, and the test also keeps the division
            // off zero. At a width of 390, a 1600 by 900 picture gets 219.375, rounded to 219.
            const QImage& picture = image->picture();
            if (!picture.isNull() && picture.width() > 0)
                image->setFixedHeight(slideExamplePx(width * picture.height() / double(picture.width())));
        });
    }
    // Takes up spare height, so a short column stays packed at the top.
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("exampleList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: black; }"));
    scroll->viewport()->setStyleSheet(QStringLiteral("background: black;"));
    // The scroll area takes ownership of the content, and with it the slides and their tap
    // targets.
    scroll->setWidget(content);
    m_list = scroll;

    auto* text = new QWidget;
    auto* textColumn = new QVBoxLayout(text);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(slideExamplePx(4_h));
    textColumn->addWidget(new WText(QStringLiteral("Structured Slides"), { .style = slideExampleTitleStyle() }));
    textColumn->addWidget(new WText(
        QStringLiteral("Turn long-form content into clean, multi-page HTML slides with clear hierarchy, headings & flow."),
        { .style = slideExampleBodyStyle() }));

    m_back = slideExampleBack(this);
    m_frame = slideExampleLayout(m_back, new SlideExampleFrame(scroll, text));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}

// The items are built in the same order as the column, so the index of the tapped slide picks the
// same slide in the preview. The task is spawned, and the tap handler returns without waiting for
// the preview to close.
void SlideExamplePage::openPreview(int index)
{
    QList<ImageItem> items;
    for (const QString& url : imageUrls())
        items.append({ .url = url, .cached = true, .fallbackUrl = url });
    spawn(ImagePreviewPage::open(this, items, index, false), QStringLiteral("SlideExamplePage.preview"));
}
