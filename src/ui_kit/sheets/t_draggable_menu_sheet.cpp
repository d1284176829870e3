/*
 * Shows a menu as a draggable bottom sheet whose rows may carry a pin, a "more" button and
 * sub-actions revealed by sliding the row aside. show() estimates a height, builds the sheet,
 * measures the real rows and computes the final fractions from the larger value before opening the
 * route. Rows report to the sheet through callbacks; the sheet passes them to the caller's
 * handlers, opens and closes rows for the "more" button, and builds all rows again when a pin
 * toggle returns a new list. A row tap calls the handler without closing the sheet here.
 */
#include "ui_kit/sheets/t_draggable_menu_sheet.h"

#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_device_utils.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/sheets/t_blur_menu_container.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_safe_area.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

int menuPx(double value)
{
    return int(std::lround(value));
}

WTextStyle menuTitleStyle()
{
    return myTextTheme().mainbodyLargeMedium().copyWith({ .height = 1.4 });
}

WTextStyle menuDescriptionStyle()
{
    return myTextTheme().mainbodySmall.copyWith({ .height = 1.4, .color = myColorTheme().neutral1.withOpacity(0.4) });
}

// The font size of an emoji icon.
double menuIconGlyphSize()
{
    return 22_sp;
}

// An image resource (an asset under "images/" or an SVG) rather than a short text such as an emoji.
bool menuIsImage(const QString& icon)
{
    return icon.startsWith(QLatin1String("images/")) || icon.endsWith(QLatin1String(".svg"));
}

bool menuHasDescription(const WOptionItem& item)
{
    // A description of spaces counts as none. Sizing and row building both ask here, so the
    // estimate agrees with the rows.
    return item.description && !item.description->trimmed().isEmpty();
}

// A gap that is scaled once more by the width factor, as the menu's icon and button gaps are.
double menuDoubleScaledW(double value)
{
    return WScreenUtil::instance().w(value) * WScreenUtil::instance().scaleWidth();
}

// The text area of a row: its contents over a hairline at the bottom (none on the last row).
class MenuTextArea : public QWidget {
public:
    MenuTextArea(QWidget* content, bool last)
        : m_last(last)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, menuPx(14_w), menuPx(1_w));
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_last)
            return;
        QPainter painter(this);
        // At least one pixel, so the line does not vanish at small scales.
        const double line = std::max(1.0, 1_w);
        painter.fillRect(QRectF(0, height() - line, width(), line), myColorTheme().neutral1.withOpacity(0.1).toQColor());
    }

private:
    bool m_last;
};

} // namespace

bool TDraggableMenuSheet::usesMacOs26Look()
{
#if defined(Q_OS_MACOS)
    // Before the device record exists the release reads 9999, which must not pick the look.
    const double version = WDeviceUtils::osVersion();
    return version >= 26 && version < 9999;
#else
    return false;
#endif
}

TDraggableMenuSheet::Sizing TDraggableMenuSheet::computeSizing(const SizingInput& input)
{
    const bool v = input.macOs26;
    // A padding given by the caller wins; otherwise the macOS 26 look uses 8_h and the other look
    // takes bottomViewPadding.
    const double bottom = input.safeAreaPaddingBottom.value_or(v ? 8_h : input.bottomViewPadding);
    const double x = v ? (input.tablet ? 4.0 : 16.0) : 0.0;
    // At scale 1 the first three terms make 12 + 5 + 4 = 21, the same as the list's 21_h top
    // margin. Two borders and 0.8 bring the base to 24.8, to which bottom and x are added.
    double extent = 2 * 6_h + 5_h + 4_h + bottom + 2 * 1.5_w + 0.8 + x;

    const WTextStyle title = menuTitleStyle();
    const WTextStyle description = menuDescriptionStyle();
    const double titleLine = title.fontSize.value_or(16) * title.height.value_or(1.2);
    const double descriptionLine = description.fontSize.value_or(13) * description.height.value_or(1.5);
    const double height = std::max(1.0, input.windowHeight);
    const double screen = WScreenUtil::instance().screenHeight();
    // A window shorter than the screen raises k: 600 against 900 gives 1.5, so each row below
    // loses 0.75 instead of 0.5 at scale 1. The window height is held at 1 or more, so the
    // divisions cannot hit zero.
    const double k = height >= screen ? 1.0 : screen / height;
    // With a title size of 16, line height 1.4, scale 1 and k = 1, a row without description
    // counts 24 + 22.4 - 0.5 + 1 = 46.9.
    for (const WOptionItem& item : input.items)
        extent += 2 * 12_h + titleLine - 0.5_h * k + (menuHasDescription(item) ? descriptionLine : 0.0) + 1_w;
    // Short menus get some slack: three rows add 11.4 at scale 1, four add none.
    if (input.items.size() < 4)
        extent += 3.8_h * double(input.items.size());
    if (input.ignoreSafeArea && v)
        extent += input.bottomViewPadding;
    // The estimate above takes every line at its nominal height and leaves out the panel's bottom
    // safe area: rows laid out taller than that would be cut at the window's edge.
    extent = std::max(extent, input.measuredHeight.value_or(0));

    // An extent of 400 in an 800-high window gives 0.5 for both fractions. An extent of 900
    // exceeds the window, so the maximum is 0.9 and the sheet opens at initialHeight / 800, held
    // at least 0.01 below the maximum to leave room for dragging.
    const double max = std::min(extent / height, 0.9);
    // Rows that fit the window all show at once: opening lower would cut the last one at the
    // window's edge. Only a longer list opens at the asked height, to be dragged or scrolled.
    const bool fits = extent / height <= 0.9;
    return Sizing {
        .bottomPadding = bottom,
        .contentHeight = extent,
        .maxFraction = max,
        .initialFraction = fits ? max : std::min(input.initialHeight / height, max - 0.01),
    };
}

double TDraggableMenuSheet::subActionExtent(int count, double rowWidth)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const double width = std::max(1.0, std::min(rowWidth, screen.sw()));
    // The result is a fraction of the row's width, not pixels: two actions in a 400-wide row at
    // scale 1 need 57 x 2 / 400 + 0.016 = 0.301, about 120 pixels.
    double extent = (48_h + 9_w) * count / width + 0.016;
    if (screen.sh() > 768)
        extent += 0.009;
    return extent;
}

QCoro::Task<std::optional<QVariant>> TDraggableMenuSheet::show(QWidget* context, QList<WOptionItem> items,
    std::function<void(const WOptionItem&)> onTap, double initialHeight, Options options)
{
    WNavigator& navigator = WNavigatorUtils::navigatorOf(context);
    // The input copies the items and options it needs, because both are moved into the view below
    // and computeSizing runs once more after that.
    SizingInput input {
        .windowHeight = double(navigator.height()),
        .initialHeight = initialHeight,
        .items = items,
        .macOs26 = usesMacOs26Look(),
        .tablet = WDeviceUtils::isTablet(),
        .safeAreaPaddingBottom = options.safeAreaPaddingBottom,
        .ignoreSafeArea = options.ignoreSafeArea,
    };
    auto* view = new TDraggableMenuSheet(std::move(items), std::move(onTap), computeSizing(input), std::move(options));
    // The first sizing gives the view its bottom padding, which naturalHeight reads. The second
    // takes the measured height as a lower bound, so rows that turn out taller than estimated are
    // counted.
    input.measuredHeight = view->naturalHeight();
    const Sizing sizing = computeSizing(input);
    view->m_sizing = sizing;
    // The width limit passed here is practically none, as resizeEvent caps the panel itself and
    // the space beside it stays part of the sheet.
    QCoro::Task<std::optional<QVariant>> closed = WNavigatorUtils::showDraggableBottomSheet(context, view,
        WNavigatorUtils::DraggableSheetOptions {
            .initialFraction = sizing.initialFraction,
            .maxFraction = sizing.maxFraction,
            .barrierColor = QColor(0, 0, 0, 102),
            .animationMs = 200,
            .maxSheetWidth = INT_MAX / 2,
        });
    co_return co_await closed;
}

TDraggableMenuSheet::TDraggableMenuSheet(QList<WOptionItem> items, std::function<void(const WOptionItem&)> onTap,
    Sizing sizing, Options options, QWidget* parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_onTap(std::move(onTap))
    , m_sizing(sizing)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("TDraggableMenuSheet"));
    const bool p = !usesMacOs26Look();

    m_listHost = new QWidget;
    auto* listLayout = new QVBoxLayout(m_listHost);
    // The top margin is room for the drag handle, which lies over the list in the same grid cell;
    // without it the handle would cover the first row.
    listLayout->setContentsMargins(0, menuPx(21_h), 0, 0);
    listLayout->setSpacing(0);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_listHost);
    // setWidget turns the list's background on; the panel must show through.
    m_listHost->setAutoFillBackground(false);
    if (const std::optional<double> limit = listHeightLimit())
        m_scroll->setMaximumHeight(menuPx(*limit));

    auto* handle = new QWidget;
    auto* handleLayout = new QHBoxLayout(handle);
    handleLayout->setContentsMargins(0, menuPx(6_h), 0, menuPx(6_h));
    handleLayout->addWidget(new TSheetTopBar, 0, Qt::AlignCenter);
    handle->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* stack = new QWidget;
    auto* grid = new QGridLayout(stack);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_scroll, 0, 0);
    grid->addWidget(handle, 0, 0, Qt::AlignTop);
    handle->raise();

    m_panel = new TBlurMenuContainer(stack, m_options.borderRadius);
    m_panel->setMaximumWidth(menuPx(648_w));
    QWidget* framed = m_panel;
    // This wrapper keeps the panel clear of the bottom inset; in the macOS 26 look the padding
    // applied in resizeEvent does that instead.
    if (p && !m_options.ignoreSafeArea)
        framed = WSafeArea::minimum(m_panel);
    // Placed by resizeEvent: centred, at most 648w wide, inside the side and bottom padding.
    m_framed = framed;
    m_framed->setParent(this);
    buildRows();
    // A press on the panel is not taken here: it goes on to the sheet's route, which drags the sheet.
    WTapTracker::attach(this,
        { .onTap = [this] { WNavigatorUtils::safePop(this); },
            .buttons = Qt::AllButtons,
            .pressArea =
                [this](const QPointF& position) {
                    // mapTo needs the panel to be a descendant of this widget, which holds once
                    // setParent above has run. The area that passes is the padding around the
                    // panel, where a tap closes the sheet.
                    return !QRect(m_panel->mapTo(this, QPoint(0, 0)), m_panel->size()).contains(position.toPoint());
                },
            .tag = QStringLiteral("TDraggableMenuSheet"),
            .keyboard = false });
}

TDraggableMenuSheet::~TDraggableMenuSheet() = default;

double TDraggableMenuSheet::naturalHeight() const
{
    // The view has not been shown yet when show() measures it, so style and layout are brought up
    // to date by hand before the hint is read.
    m_listHost->ensurePolished();
    if (QLayout* layout = m_listHost->layout())
        layout->activate();
    double height = m_listHost->sizeHint().height();
    // The list's hint already holds the top margin and the rows; only the space kept free below
    // the panel is added, from the wrapper or from the bottom padding.
    if (!usesMacOs26Look() && !m_options.ignoreSafeArea)
        height += WSafeArea::minimumInsets().bottom();
    else if (usesMacOs26Look())
        height += m_sizing.bottomPadding;
    return height;
}

void TDraggableMenuSheet::resizeEvent(QResizeEvent*)
{
    const double side = m_options.horizontalPadding.value_or(8_w);
    const int bottom = usesMacOs26Look() ? menuPx(m_sizing.bottomPadding) : 0;
    // At scale 1 a 1000-wide sheet with 8 at each side leaves 984, capped to 648 and centred at x
    // 176; a 400-wide one gives 384 at x 8.
    const int width = std::max(0, std::min(menuPx(648_w), this->width() - 2 * menuPx(side)));
    m_framed->setGeometry((this->width() - width) / 2, 0, width, std::max(0, height() - bottom));
}

std::optional<double> TDraggableMenuSheet::listHeightLimit() const
{
    if (!m_options.strictMaxHeight)
        return std::nullopt;
    const WScreenUtil& screen = WScreenUtil::instance();
    const bool tablet = WDeviceUtils::isTablet();
    // With a fraction of 0.5 on a 900-high screen the limit is 474, or 418 on a tablet at scale 1.
    if (!tablet && screen.sh() > 768)
        return m_sizing.maxFraction * screen.sh() + 24;
    return m_sizing.maxFraction * screen.sh() - 32_h;
}

TDraggableMenuRow* TDraggableMenuSheet::row(const QString& id) const
{
    for (TDraggableMenuRow* candidate : m_rows) {
        if (candidate->item().id == id)
            return candidate;
    }
    return nullptr;
}

void TDraggableMenuSheet::buildRows()
{
    auto* layout = static_cast<QVBoxLayout*>(m_listHost->layout());
    // The list holds only the rows and the closing stretch.
    WLayoutItems::clear(layout, { .hide = true });
    // The old pointers must not outlive the rows just taken out of the layout.
    m_rows.clear();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const WOptionItem item = m_items[i];
        // Each callback holds the sheet weakly and the item by value, so a late call after the
        // sheet is gone does nothing, and replacing m_items does not change what a row reports.
        QPointer<TDraggableMenuSheet> self(this);
        auto* row = new TDraggableMenuRow(
            item, i + 1 == m_items.size(), m_options.showPin,
            [self, item] {
                if (self && self->m_onTap)
                    self->m_onTap(item);
            },
            [self, item] {
                if (self)
                    self->togglePin(item);
            },
            [self, id = item.id] {
                if (self)
                    self->tapMore(id);
            },
            [self, item](const WOptionSubAction& action) {
                if (self && self->m_options.onSubActionTap)
                    self->m_options.onSubActionTap(item, action);
            });
        layout->addWidget(row);
        m_rows.append(row);
    }
    layout->addStretch(1);
}

void TDraggableMenuSheet::tapMore(const QString& id)
{
    TDraggableMenuRow* target = row(id);
    if (!target)
        return;
    // A row that does not swipe has no buttons to reveal, so the tap goes to the caller's own
    // handler.
    if (!target->swipes()) {
        if (m_options.onSubActionIconTap)
            m_options.onSubActionIconTap(target->item());
        return;
    }
    if (target->isOpen()) {
        target->setOpen(false);
        return;
    }
    // One open row at a time.
    for (TDraggableMenuRow* other : m_rows) {
        if (other != target)
            other->setOpen(false);
    }
    target->setOpen(true);
}

void TDraggableMenuSheet::togglePin(const WOptionItem& item)
{
    if (!m_options.onTogglePin)
        return;
    spawn(runTogglePin(item), QStringLiteral("TDraggableMenuSheet.togglePin"));
}

// The item is taken by value because a coroutine keeps only its own copies across a suspension; a
// reference could dangle once the caller has returned.
QCoro::Task<void> TDraggableMenuSheet::runTogglePin(WOptionItem item)
{
    QPointer<TDraggableMenuSheet> self(this);
    // A copy in the coroutine frame keeps the handler and its captures alive while it runs, even
    // if the sheet and m_options are destroyed meanwhile.
    auto toggle = m_options.onTogglePin;
    QCoro::Task<QList<WOptionItem>> toggling = toggle(item);
    QList<WOptionItem> items = co_await toggling;
    // The sheet may have closed meanwhile.
    if (!self)
        co_return;
    self->m_items = std::move(items);
    self->buildRows();
}

TDraggableMenuRow::TDraggableMenuRow(const WOptionItem& item, bool last, bool showPin, std::function<void()> onTap,
    std::function<void()> onPin, std::function<void()> onMore, std::function<void(const WOptionSubAction&)> onSubAction,
    QWidget* parent)
    : QWidget(parent)
    , m_item(item)
    , m_onTap(std::move(onTap))
{
    const WColorTheme& colors = myColorTheme();
    // Created before m_front, so the front part is stacked above it.
    m_back = new QWidget(this);
    if (swipes()) {
        auto* backLayout = new QHBoxLayout(m_back);
        backLayout->setContentsMargins(menuPx(menuDoubleScaledW(9)), 0, 0, 0);
        backLayout->setSpacing(menuPx(menuDoubleScaledW(9)));
        for (const WOptionSubAction& action : m_item.subActions) {
            QWidget* glyph = WIcon::exists(action.icon)
                ? static_cast<QWidget*>(new WIcon(action.icon, 20_w, WColor(action.iconColor.rgba())))
                : new WText(action.icon, { .style = WTextStyle().copyWith({ .color = WColor(action.iconColor.rgba()) }) });
            auto* button = new WContainer({
                .child = glyph,
                .onTap =
                    [this, onSubAction, action] {
                        if (onSubAction)
                            onSubAction(action);
                        setOpen(false);
                    },
                .width = 48_h,
                .height = 48_h,
                .radius = 8,
                .color = WColor(action.backgroundColor.rgba()),
                .center = true,
            });
            button->setObjectName(action.id);
            backLayout->addWidget(button);
            m_subButtons.append(button);
        }
        backLayout->addStretch(1);
    }
    // The front has no background of its own, so a closed row's buttons would show through if this
    // part stayed visible.
    m_back->hide();

    m_front = new QWidget(this);
    m_front->setAutoFillBackground(false);
    const QString icon = item.icon.value_or(QString());
    QWidget* iconView = nullptr;
    // SVGs are monochrome glyphs: without a colour of the item's they take the text colour, as
    // emoji without colours of their own do, so neither vanishes on the dark panel.
    std::optional<WColor> tint;
    // The item's own colour wins. A picture that is not an SVG gets no tint without one and keeps
    // its colours.
    if (item.iconColor)
        tint = WColor(item.iconColor->rgba());
    else if (icon.endsWith(QLatin1String(".svg")))
        tint = colors.neutral1;
    if (menuIsImage(icon))
        iconView = new WImage({ .source = icon, .width = 21.5_w, .height = 21.5_w, .color = tint });
    else
        // The heavy-plus emoji is drawn dark grey whatever the theme and vanishes on the dark
        // panel; the plain plus takes the text colour there.
        iconView = new WText(!isLightMode() && icon == QStringLiteral("\u2795") ? QStringLiteral("\uFF0B") : icon,
            { .style = WTextStyle().copyWith({ .fontSize = menuIconGlyphSize(), .color = colors.neutral1 }),
                .maxLines = 1,
                .softWrap = false });
    // Every icon is centred in a box of one width, so the titles of all rows start at one x.
    const double box = TDraggableMenuRow::iconBoxWidth();
    auto* iconBox = new WContainer({ .child = iconView, .width = box, .height = box, .center = true });
    iconBox->setObjectName(QStringLiteral("iconBox"));

    QList<QWidget*> texts { new WText(item.name,
        { .style = menuTitleStyle().copyWith({ .color = colors.neutral1 }),
            .maxLines = 1,
            .overflow = WTextOverflow::ellipsis }) };
    if (menuHasDescription(item))
        texts.append(new WText(*item.description,
            { .style = menuDescriptionStyle(), .maxLines = 1, .overflow = WTextOverflow::ellipsis }));
    auto* textColumn = WColumn::start(texts, { .mainAxisAlignment = WMainAxisAlignment::center, .mainAxisSize = WMainAxisSize::min });
    // computeSizing counts the same 12_h above and below the text, so the two must change
    // together.
    QList<QWidget*> areaRow {
        wExpanded(new WContainer({ .child = textColumn, .padding = QMarginsF(0, 12_h, 0, 12_h) })),
    };
    // Reserves the place of the "more" button, which floats over this area: 20_w of picture plus
    // 6_w on each side.
    if (m_item.hasSubAction)
        areaRow.append(new WSizedBox(32_w, 0));
    if (showPin) {
        const bool active = m_item.isActive;
        auto* starIcon = new WContainer({
            .child = new WIcon(active ? QStringLiteral("star.fill") : QStringLiteral("star"), 16_w,
                colors.neutral1.withOpacity(active ? 0.6 : 0.2)),
            .size = 18_w,
            .center = true,
        });
        m_star = new WContainer({ .child = starIcon, .onTap = std::move(onPin), .padding = QMarginsF(8_w, 12_h, 8_w, 12_h) });
        m_star->setObjectName(QStringLiteral("pin"));
        areaRow.append(m_star);
    }
    m_textArea = new MenuTextArea(new WRow(areaRow, { .crossAxisAlignment = WCrossAxisAlignment::center }), last);
    auto* frontLayout = new QHBoxLayout(m_front);
    frontLayout->setContentsMargins(menuPx(22_w), 0, 0, 0);
    frontLayout->setSpacing(0);
    frontLayout->addWidget(iconBox);
    frontLayout->addSpacing(menuPx(menuDoubleScaledW(14.5)));
    frontLayout->addWidget(m_textArea, 1);

    if (m_item.hasSubAction) {
        // This button is in no layout, so place() positions it. As a child of m_front it slides
        // along with the front part.
        m_more = new WContainer(
            {
                .child = new WImage({ .source = QStringLiteral("svgs/common/ellipsis_vertical.svg"),
                    .width = 20_w,
                    .fit = WBoxFit::fitWidth,
                    .color = colors.icon.withOpacity(theming(0.2, 0.4)) }),
                .onTap = std::move(onMore),
                .padding = QMarginsF(6_w, 0, 6_w, 0),
            },
            m_front);
        m_more->setObjectName(QStringLiteral("more"));
    }
    place();
}

double TDraggableMenuRow::iconBoxWidth()
{
    // Wide enough for an emoji at its font size and for a 21.5w picture.
    return std::max(21.5_w,
        std::ceil(QFontMetricsF(WTextStyle().copyWith({ .fontSize = menuIconGlyphSize() }).toFont())
                      .horizontalAdvance(QStringLiteral("\U0001F4DD"))));
}

QSize TDraggableMenuRow::sizeHint() const
{
    // Only the front part counts; the buttons behind it and the floating "more" button do not make
    // the row taller.
    return m_front->layout()->sizeHint();
}

QSize TDraggableMenuRow::minimumSizeHint() const
{
    // A zero minimum width lets long names be cut with an ellipsis instead of widening the list.
    return QSize(0, sizeHint().height());
}

double TDraggableMenuRow::revealWidth() const
{
    if (!swipes())
        return 0;
    return TDraggableMenuSheet::subActionExtent(int(m_item.subActions.size()), width()) * width();
}

void TDraggableMenuRow::place()
{
    // With a reveal of 120 in a 400-wide row, an open front sits at x -120 and the buttons fill x
    // 280 to 400.
    const int reveal = menuPx(revealWidth());
    m_front->setGeometry(m_open ? -reveal : 0, 0, width(), height());
    m_back->setGeometry(width() - reveal, 0, reveal, height());
    m_back->setVisible(m_open);
    if (m_more) {
        // Outside a layout the button must be sized by hand before its width and height are used
        // to place it.
        m_more->adjustSize();
        m_more->move(width() - menuPx(16_w) - m_more->width(), (height() - m_more->height()) / 2);
        m_more->raise();
    }
}

void TDraggableMenuRow::setOpen(bool open)
{
    if (!swipes() || open == m_open)
        return;
    m_open = open;
    place();
}

void TDraggableMenuRow::resizeEvent(QResizeEvent*)
{
    place();
}

void TDraggableMenuRow::mousePressEvent(QMouseEvent* event)
{
    m_pressX = event->position().x();
    m_swiped = false;
    event->accept();
}

void TDraggableMenuRow::mouseMoveEvent(QMouseEvent* event)
{
    // On a row that does not swipe, m_swiped stays false, so a press that wanders but ends inside
    // the row is still a tap.
    if (!m_pressX || !swipes())
        return;
    const double dx = event->position().x() - *m_pressX;
    // Moving 12 pixels or less still counts as a tap. Past that, left opens and right closes, and
    // m_swiped stays set even if the pointer comes back, so the release does not tap as well.
    if (std::abs(dx) > 12) {
        m_swiped = true;
        setOpen(dx < 0);
    }
}

void TDraggableMenuRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tapped = m_pressX && !m_swiped && rect().contains(event->position().toPoint());
    m_pressX.reset();
    event->accept();
    // The handler runs last, with the press state already cleared, because it may close the sheet
    // that owns this row.
    if (tapped && m_onTap)
        wRunTapHandler(m_onTap, QStringLiteral("TDraggableMenuSheet"));
}
