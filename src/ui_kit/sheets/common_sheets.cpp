/*
 * Assembles and paints the shells of bottom sheets: one with a handle and a top bar, one that adds
 * an action button, one with a title and a close button, and a wrapper that closes on a press
 * outside its child. ActionSheet builds its body first and hands it to CommonSheet as the child.
 * The sheets share wPaintSheetBackground for their backdrop. Closing goes through
 * WNavigatorUtils::safePop, and the back control consults WLeaveGuard before that.
 */
#include "ui_kit/sheets/common_sheets.h"

#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_leave_guard.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "ui_kit/app/w_system_ui_container.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/w_style_utils.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_gesture_detector.h"
#include "ui_kit/widgets/w_safe_area.h"
#include "ui_kit/widgets/w_shrink_container.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace {

int sheetsPx(double value)
{
    return int(std::lround(value));
}

QWidget* sheetsPadded(QWidget* child, QMarginsF padding)
{
    return new WContainer({ .child = child, .padding = padding });
}

// A translucent tap target `width` wide holding `content` with the given padding.
QWidget* sheetsBarSlot(QWidget* content, double width, QMarginsF padding, std::function<void()> onTap)
{
    auto* box = new QWidget;
    box->setFixedWidth(sheetsPx(width));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(sheetsPx(padding.left()), sheetsPx(padding.top()), sheetsPx(padding.right()),
        sheetsPx(padding.bottom()));
    layout->setSpacing(0);
    // Empty slots keep their fixed width, so a bar without a trailing view still has its title
    // centred between two equal sides.
    if (content)
        layout->addWidget(content, 0, Qt::AlignCenter);
    else
        layout->addStretch();
    return new WGestureDetector({ .child = box, .onTap = std::move(onTap), .behavior = WHitTestBehavior::translucent });
}

} // namespace

TSheetTopBar::TSheetTopBar(std::optional<WColor> color, QWidget* parent)
    : QWidget(parent)
    , m_color(resolveColor(color))
{
    // Mouse events pass through the handle to the widgets beneath it, so it never takes a press
    // itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

WColor TSheetTopBar::resolveColor(std::optional<WColor> color)
{
    return color.value_or(myColorTheme().neutral1.withOpacity(0.2));
}

QSize TSheetTopBar::sizeHint() const
{
    // The height is at least 1 px, since a small screen scale could round it down to 0 and the
    // handle would vanish.
    return QSize(sheetsPx(36_w), std::max(1, sheetsPx(5_h)));
}

void TSheetTopBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color.toQColor());
    painter.drawRoundedRect(QRectF(rect()), 2.5, 2.5);
}

// Must be called from the paint event of `view`, because it opens a painter on that widget. It
// fills the whole rectangle with `color`, rounding the top corners only.
void wPaintSheetBackground(QWidget* view, WColor color, double radius)
{
    QPainter painter(view);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(view->rect());
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    // Square bottom corners.
    path.addRect(box.adjusted(0, radius, 0, 0));
    // The two shapes overlap, and under the default odd-even rule the shared area would become a
    // hole. The rule has to be set before simplified(), which merges the shapes according to it.
    path.setFillRule(Qt::WindingFill);
    painter.fillPath(path.simplified(), color.toQColor());
}

CommonSheet::Look CommonSheet::resolveLook(std::optional<WColor> backgroundColor)
{
    // The bar is taller on a small screen, 36_h against 32_h. The look is resolved once, when the
    // sheet is constructed, and the paint event reuses it.
    return Look {
        .barHeight = WStyleUtils::isSmallScreen() ? 36_h : 32_h,
        .radius = 8_r,
        .background = backgroundColor.value_or(myColorTheme().sheet),
    };
}

CommonSheet::CommonSheet(Params params, QWidget* parent)
    : QWidget(parent)
    , m_look(resolveLook(params.backgroundColor))
{
    // From top to bottom the sheet is a 16_h strip with the handle, a 16_h gap, the bar and then
    // the child, which takes the remaining height.
    auto* handleBox = new QWidget;
    handleBox->setFixedHeight(sheetsPx(16_h));
    auto* handleLayout = new QHBoxLayout(handleBox);
    handleLayout->setContentsMargins(0, 0, 0, 0);
    handleLayout->addWidget(new TSheetTopBar, 0, Qt::AlignCenter);

    auto* backIcon = new WContainer({ .child = new WIcon(QStringLiteral("chevron.left"), 18_w,
                                          myColorTheme().neutral1.withOpacity(0.6)),
        .width = 24_w,
        .height = 24_w,
        .center = true });
    m_back = sheetsBarSlot(backIcon, 40_w, QMarginsF(16_w, 0, 0, 8_h), [this] {
        // The pop waits for the leave guard's consent. The QPointer turns it into a no-op if the
        // sheet is gone by the time the callback runs.
        WLeaveGuard::leaveWhenAllowed(this, [self = QPointer<CommonSheet>(this)] {
            if (self)
                WNavigatorUtils::safePop(self);
        });
    });
    m_back->setObjectName(QStringLiteral("back"));

    QWidget* titleArea = nullptr;
    // A non-empty title wins over `center`. With neither, a blank widget still fills the middle,
    // which keeps the trailing slot at the right end.
    if (params.title && !params.title->isEmpty()) {
        m_title = new WText(
            *params.title, { .style = myTextTheme().headingSmallHighlight(), .maxLines = 1,
                               .overflow = WTextOverflow::ellipsis, .textAlign = WTextAlign::center });
        titleArea = sheetsPadded(m_title, QMarginsF(0, 0, 0, 8_h));
    } else if (params.center) {
        titleArea = new QWidget;
        auto* centred = new QHBoxLayout(titleArea);
        centred->setContentsMargins(0, 0, 0, sheetsPx(8_h));
        centred->addWidget(params.center, 0, Qt::AlignCenter);
    } else {
        titleArea = new QWidget;
    }
    // Copies just the callback, since `params` does not outlive the constructor.
    m_trailing = sheetsBarSlot(params.trailing, 40_w, QMarginsF(0, 0, 16_w, 8_h), [onTap = params.onTrailingTap] {
        if (onTap)
            onTap();
    });
    m_trailing->setObjectName(QStringLiteral("trailing"));

    m_bar = new WRow({ m_back, wExpanded(titleArea), m_trailing },
        { .crossAxisAlignment = WCrossAxisAlignment::stretch });
    m_bar->setFixedHeight(sheetsPx(m_look.barHeight));

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(handleBox);
    layout->addSpacing(sheetsPx(16_h));
    layout->addWidget(m_bar);
    // Without a child the stretch takes up the free height, so the handle and the bar stay at the
    // top.
    if (params.child)
        layout->addWidget(params.child, 1);
    else
        layout->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new WSystemUiContainer(themeSystemUiOverlayStyle(), column));
}

void CommonSheet::paintEvent(QPaintEvent*)
{
    wPaintSheetBackground(this, m_look.background, m_look.radius);
}

// Delegates because the body has to exist before the CommonSheet base is constructed with it.
// buildBody() therefore runs before any member is set and must work from `params` alone.
ActionSheet::ActionSheet(Params params, QWidget* parent)
    : ActionSheet(buildBody(params), params, parent)
{ }

// Keeps the button together with its text and callback, as setValid() needs all of them to build a
// replacement.
ActionSheet::ActionSheet(Body body, const Params& params, QWidget* parent)
    : CommonSheet(
        CommonSheet::Params {
            .title = params.title,
            .child = body.view,
            .trailing = params.trailing,
            .onTrailingTap = params.onTrailingTap,
            .backgroundColor = params.backgroundColor,
        },
        parent)
    , m_button(body.button)
    , m_buttonText(body.text)
    , m_onTap(params.onTap)
    , m_valid(params.isValid)
{ }

WContainer* ActionSheet::buildButton(const QString& text, bool valid, std::function<void()> onTap)
{
    // Here `valid` selects the button type and the background; the callback is handed over in both
    // states.
    TCTAButton::Params cta {
        .type = valid ? TCTAButtonTypes::gradient : TCTAButtonTypes::normal,
        .child = new WText(text, { .textAlign = WTextAlign::center }),
        .onTap = std::move(onTap),
        .radius = 999,
    };
    if (!valid)
        cta.backgroundColor = myColorTheme().neutral3;
    auto* button = new TCTAButton(cta);
    button->setObjectName(QStringLiteral("action"));
    return button;
}

void ActionSheet::setValid(bool valid)
{
    if (valid == m_valid)
        return;
    m_valid = valid;
    // The look is fixed when a button is built: a new one takes the old one's place.
    QWidget* area = m_button->parentWidget();
    WContainer* button = buildButton(m_buttonText, valid, m_onTap);
    if (area && area->layout()) {
        // replaceWidget() returns the old layout item, which the caller owns. Deleting it does not
        // delete the button itself, which is released below.
        delete area->layout()->replaceWidget(m_button, button);
        // A child added to a parent that is already visible stays hidden until it is shown.
        button->show();
    }
    // Deferred, because the validity may change from within the old button's own tap handler.
    // Hiding it keeps it from showing until the event loop deletes it.
    m_button->deleteLater();
    m_button->hide();
    m_button = button;
}

// Returns the finished view along with the button and its text, so that the constructor can store
// them. With `inlineAction` the button takes its own row under the child; otherwise it covers the
// lower part of the child.
ActionSheet::Body ActionSheet::buildBody(const Params& params)
{
    const QString text = params.btnText.value_or(wTr(Msg::commonContinueBtnText));
    WContainer* button = buildButton(text, params.isValid, params.onTap);
    // A holder of its own, so that `setValid` can swap the button in place.
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(button);
    QWidget* buttonArea = sheetsPadded(holder, QMarginsF(20_w, 0, 20_w, 0));
    QWidget* child = params.child ? params.child : new QWidget;

    if (params.inlineAction) {
        auto* body = new WColumn({ wExpanded(child), buttonArea },
            { .crossAxisAlignment = WCrossAxisAlignment::stretch, .gap = 12_h });
        // The child and the button form one expanding block, so an optional footer keeps its own
        // height beneath them.
        QList<QWidget*> rows { wExpanded(body) };
        if (params.footer)
            rows.append(params.footer);
        auto* column = new WColumn(rows, { .crossAxisAlignment = WCrossAxisAlignment::stretch, .gap = 12_h });
        // The bottom safe area, at least 16h; a desktop window has no keyboard inset to add.
        return { sheetsPadded(WSafeArea::minimum(column), QMarginsF(0, 8_h, 0, 0)), button, text };
    }

    // Floating: the button lies over the foot of the body.
    auto* stack = new QWidget;
    auto* grid = new QGridLayout(stack);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(child, 0, 0);
    // Both widgets sit in cell (0, 0), and the one added later is stacked on top. The bottom
    // alignment keeps the button area at its own height instead of stretching it over the child.
    grid->addWidget(WSafeArea::minimum(buttonArea), 0, 0, Qt::AlignBottom);
    return { sheetsPadded(stack, QMarginsF(0, 8_h, 0, 0)), button, text };
}

WXMarkCircleFill::WXMarkCircleFill(WColor backgroundColor, WColor iconColor, std::function<void()> onTap, QWidget* parent)
    : WContainer(
        {
            .child = new WIcon(QStringLiteral("xmark"), 18_w, iconColor),
            .onTap = std::move(onTap),
            .size = 24_w,
            .radius = 999,
            .color = backgroundColor,
            .center = true,
            .pressedOpacity = 0.4,
        },
        parent)
{
    // The name lets the control be looked up in the widget tree, like "back" and "trailing" on the
    // other sheet.
    setObjectName(QStringLiteral("close"));
}

std::pair<WColor, WColor> CommonClosableSheet::closeColors()
{
    const WColorTheme& colors = myColorTheme();
    // The circle's fill comes first and the glyph second. Both have the same type, so swapping
    // them would still compile and silently exchange the colours.
    return { colors.neutral1.withOpacity(theming(0.05, 0.2)), theming(colors.neutral1.withOpacity(0.2), colors.neutral7) };
}

CommonClosableSheet::CommonClosableSheet(const QString& title, QWidget* child, QWidget* parent)
    : QWidget(parent)
{
    auto* titleText = new WText(title, { .style = myTextTheme().titleLargeHighlight2() });
    const auto [fill, glyph] = closeColors();
    // Pops directly, without the leave guard that the back control of CommonSheet goes through.
    m_close = new WXMarkCircleFill(fill, glyph, [this] { WNavigatorUtils::safePop(this); });
    auto* titleRow = new WRow({ wExpanded(sheetsPadded(titleText, QMarginsF(4_w, 0, 4_w, 0))), m_close });
    QList<QWidget*> rows { titleRow };
    if (child)
        rows.append(child);
    // The title row spans the sheet, so the close button sits at its right end.
    auto* column = WColumn::start(
        rows, { .crossAxisAlignment = WCrossAxisAlignment::stretch, .mainAxisSize = WMainAxisSize::min, .gap = 16_h });
    auto* layout = new QVBoxLayout(this);
    // The bottom margin is 0 because WSafeArea::minimum provides the space there.
    layout->setContentsMargins(sheetsPx(16_w), sheetsPx(20_h), sheetsPx(16_w), 0);
    layout->setSpacing(0);
    layout->addWidget(WSafeArea::minimum(column));
}

void CommonClosableSheet::paintEvent(QPaintEvent*)
{
    // Colour and radius are read at each paint, so a repaint after a theme change picks up the new
    // values.
    wPaintSheetBackground(this, myColorTheme().sheet, 8_r);
}

EmptyToDismiss::EmptyToDismiss(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The child is centred at its own size, which leaves the area around it free for the
    // dismissing press.
    layout->addWidget(new WShrinkContainer({ .child = child }), 0, Qt::AlignCenter);
    // A press with any mouse button counts, provided that pressArea accepts its position.
    WTapTracker::attach(this,
        { .onTap = [this] { WNavigatorUtils::safePop(this); },
            .buttons = Qt::AllButtons,
            .press = WTapTracker::Take::all,
            .release = WTapTracker::Take::all,
            .pressArea =
                [this](const QPointF& position) {
                    // The child lies inside the shrink container, so its corner is mapped into
                    // this widget's coordinates first. For a 200 by 100 child at (50, 80), a press
                    // at (60, 90) is on it and is left alone, while one at (10, 10) dismisses.
                    // Without a child every position dismisses.
                    const bool onChild = m_child
                        && QRect(m_child->mapTo(this, QPoint(0, 0)), m_child->size()).contains(position.toPoint());
                    return !onChild;
                },
            .tag = QStringLiteral("EmptyToDismiss"),
            .keyboard = false });
}
