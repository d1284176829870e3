/*
 * Builds a page's frame around the caller's views, either with a desktop sub-page header or with a
 * standard title bar, and replaces it when the scope or the look changes. PageLayoutBuilder
 * decides when a frame is due and calls back into buildFrame, which parks the reused views, clears
 * the part pointers and builds one of the two variants. The scope is read again on show, on
 * reparenting and on navigation signals; the cached m_embedded then selects the variant, the
 * colour rule and the back action.
 */
#include "shell/layout/page_layout.h"

#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_leave_guard.h"
#include "kit/ui/w_look_changes.h"
#include "kit/w_i18n.h"
#include "kit/ui/w_navigator_utils.h"
#include "shell/layout/mac_desktop_content.h"
#include "shell/layout/mac_desktop_nav_header.h"
#include "shell/layout/mac_nav_icon.h"
#include "shell/layout/page_layout_builder.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/navigation/mac_desktop_sub_page_host.h"
#include "ui_kit/app/w_system_ui_container.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Rounds to the nearest pixel and clamps at zero: 10.5 becomes 11 and -3 becomes 0.
int pageLayoutPx(double length)
{
    return std::max(0, int(std::lround(length)));
}

// The standard title bar: a coloured strip of fixed height holding one row.
class PageTitleBar : public QWidget {
public:
    PageTitleBar(double height, WColor color)
        : m_color(color)
    {
        setFixedHeight(pageLayoutPx(height));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // In the dark theme the scaffold colour passed in is transparent, so the strip paints
        // nothing and the builder's box shows through.
        if (m_color.alpha() == 0)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), m_color.toQColor());
    }

private:
    WColor m_color;
};

// The leading area's back control: the whole area takes the tap, also where nothing is drawn.
class PageBackControl : public QWidget {
public:
    explicit PageBackControl(std::function<void()> onTap)
    {
        WTapTracker::attach(this,
            { .onTap = std::move(onTap), .release = WTapTracker::Take::all, .tag = QStringLiteral("PageLayout") });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A box 16 w wide after 12 w of padding, the chevron 18 sp in its middle.
        const WScreenUtil& screen = WScreenUtil::instance();
        // The centre is measured from the left edge whatever the area's width: if w() returned its
        // argument unchanged, x would be 12 + 16 / 2 = 20.
        const QPointF center(screen.w(12) + screen.w(16) / 2, height() / 2.0);
        QPainter painter(this);
        paintMacNavIcon(painter, MacNavIcon::backChevron, center, screen.sp(18),
            wWithOpacity(myColorTheme().neutral1, 0.6).toQColor());
    }
};

// Pads its child left and right as the sub-page header pads its title.
class TitleAlignedBox : public QWidget {
public:
    explicit TitleAlignedBox(QWidget* child)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setSpacing(0);
        layout->addWidget(child);
        applyPadding();
        // The screen metrics can change without a resize of this box, so resizeEvent alone would
        // leave old padding in place.
        connect(&WScreenUtil::instance(), &WScreenUtil::metricsChanged, this, [this] { applyPadding(); });
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The narrow window's extra inset follows the window's width.
        applyPadding();
    }

private:
    void applyPadding()
    {
        const QMarginsF title = MacDesktopNavHeader::titlePaddingFor(this);
        const QMargins margins(pageLayoutPx(title.left()), 0, pageLayoutPx(title.right()), 0);
        // This runs on each resize, and new margins invalidate the layout, so they are set only
        // when the rounded values differ.
        if (layout()->contentsMargins() != margins)
            layout()->setContentsMargins(margins);
    }
};

bool insideContentArea(const QWidget* widget)
{
    // The walk starts at the widget itself and follows its parents, so the answer holds only until
    // the page or an ancestor is moved; refreshScope asks again for that reason.
    for (const QWidget* ancestor = widget; ancestor; ancestor = ancestor->parentWidget()) {
        if (qobject_cast<const MacDesktopContent*>(ancestor))
            return true;
    }
    return false;
}

// A box that lays out one view with no margins.
QWidget* boxOf(QWidget* child, Qt::Alignment alignment = {})
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // An empty alignment lets the child fill the box; a set one keeps the child near its size hint
    // and places it within the box.
    if (child)
        layout->addWidget(child, 0, alignment);
    return box;
}

} // namespace

double PageLayout::defaultSlotWidth()
{
    return WScreenUtil::instance().w(44);
}

double PageLayout::standardBodyInset()
{
    return WScreenUtil::instance().w(20);
}

// The order of steps matters. The parking widget must exist before park(), and both scope flags
// must be set before the builder is created, because its constructor calls back into buildFrame at
// once. During that first build m_builder is still null, so code on the build path must not use
// it.
PageLayout::PageLayout(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_body(m_params.body)
    , m_titleView(m_params.titleView)
    , m_bottomSheet(m_params.bottomSheet)
    , m_suffix(m_params.suffix)
    , m_prefix(m_params.prefix)
    , m_floatingButton(m_params.floatingButton)
{
    // Views not in the current frame wait here, out of sight.
    m_parking = new QWidget(this);
    m_parking->hide();
    park();

    m_embedded = MacEmbeddedSubPageScope::maybeOf(this) != nullptr;
    m_inContentArea = insideContentArea(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_builder = new PageLayoutBuilder(frameColor(), m_body,
        [this](QWidget*, const WColor& background, const WColor& scaffoldBackground, QWidget* child) {
            return buildFrame(background, scaffoldBackground, child);
        });
    layout->addWidget(m_builder);
    connect(&MacDesktopSubPageController::instance(), &MacDesktopSubPageController::changed, this,
        &PageLayout::navigationChanged);
    // The frame's colours, title and controls come from the theme: a new theme builds them again.
    wFollowLookChanges(m_builder, &PageLayoutBuilder::rebuild);
}

// An empty result makes PageLayoutBuilder use the theme's background. The answer depends on
// m_embedded, so that flag has to be current before this is called.
std::optional<WColor> PageLayout::frameColor() const
{
    // Inside a sub page a fully transparent colour counts as none.
    if (m_embedded && m_params.backgroundColor && m_params.backgroundColor->alpha() == 0)
        return std::nullopt;
    return m_params.backgroundColor;
}

WSystemUiOverlayStyle PageLayout::overlayStyle() const
{
    return m_params.systemOverlayStyle.value_or(themeSystemUiOverlayStyle());
}

bool PageLayout::event(QEvent* event)
{
    // Moving an ancestor sends no ParentChange to this widget, so Show is the second chance to
    // notice a new navigator or scope.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        followNavigator();
        refreshScope();
    }
    return QWidget::event(event);
}

// Keeps one routesChanged connection, to the navigator found last. Without the disconnect, a page
// moved between navigators would go on answering the old one. A destroyed navigator reads as null
// through the QPointer, and its connections are already gone.
void PageLayout::followNavigator()
{
    WNavigator* navigator = WNavigator::of(this);
    if (navigator == m_navigator)
        return;
    if (m_navigator)
        disconnect(m_navigator, &WNavigator::routesChanged, this, &PageLayout::navigationChanged);
    m_navigator = navigator;
    if (navigator)
        connect(navigator, &WNavigator::routesChanged, this, &PageLayout::navigationChanged);
}

// The colours are checked first and the scope second. Each step builds only if what it watches has
// changed, so a route change that touches neither leaves the current frame in place.
void PageLayout::navigationChanged()
{
    m_builder->refresh();
    refreshScope();
}

// The flags are stored before the early return and before a build, since frameColor and buildFrame
// read them. For example, an embedded page that leaves the content area gets a new frame, while
// the same move outside a sub page only updates m_inContentArea.
void PageLayout::refreshScope()
{
    const bool embedded = MacEmbeddedSubPageScope::maybeOf(this) != nullptr;
    const bool inContentArea = insideContentArea(this);
    // Only the sub-page header depends on the content area.
    const bool changed = embedded != m_embedded || (embedded && inContentArea != m_inContentArea);
    m_embedded = embedded;
    m_inContentArea = inContentArea;
    if (!changed)
        return;
    // A new colour builds a new frame; the same colour needs one all the same.
    const PageLayoutBuilder::Colors before = m_builder->colors();
    // This call builds a frame by itself when the resolved colours differ, so rebuild() follows
    // only when they came out equal. The earlier colours are held as a copy because colors()
    // returns a reference to the member that changes here.
    m_builder->setBackgroundColor(frameColor());
    if (m_builder->colors() == before)
        m_builder->rebuild();
}

void PageLayout::runBackAction()
{
    if (m_embedded) {
        // The scope is looked up afresh although m_embedded is cached. If none is found now, the
        // action ends here and does not fall through to the navigator; onBack is not called on
        // this path either.
        if (const MacEmbeddedSubPageScope* scope = MacEmbeddedSubPageScope::maybeOf(this))
            scope->pop();
        return;
    }
    // The navigator's pop follows even when onBack is set, so onBack adds a step and cannot
    // replace or cancel the pop.
    if (m_params.onBack)
        m_params.onBack();
    WNavigatorUtils::safePop(this);
}

void PageLayout::leaveByBack()
{
    // The callback holds a QPointer, so an answer that comes after the page was deleted does
    // nothing.
    QPointer<PageLayout> self(this);
    WLeaveGuard::leaveWhenAllowed(this, [self] {
        if (self)
            self->runBackAction();
    });
}

// Takes the reused views out of the current frame. A parent widget deletes its children, so a view
// left behind would go down with the old frame. Views already destroyed elsewhere read as null and
// are skipped.
void PageLayout::park()
{
    for (QWidget* view : { m_titleView.data(), m_bottomSheet.data(), m_suffix.data(), m_prefix.data(),
             m_floatingButton.data(), m_body.data() }) {
        if (view)
            view->setParent(m_parking);
    }
}

// The old frame is deleted later, not at once, so these pointers would still lead into it.
// Clearing them first leaves null for parts the new variant lacks, such as m_titleBar after a
// switch to the sub-page header.
void PageLayout::clearParts()
{
    m_scaffold = nullptr;
    m_titleBar = nullptr;
    m_leading = nullptr;
    m_titleArea = nullptr;
    m_trailing = nullptr;
    m_titleText = nullptr;
    m_header = nullptr;
    m_backControl = nullptr;
}

// Parking comes before building because both variants lay out the same member views. The sub-page
// variant takes the page colour itself, the standard one the scaffold colour, which is transparent
// in the dark theme and leaves the painting to the builder's box.
QWidget* PageLayout::buildFrame(const WColor& background, const WColor& scaffoldBackground, QWidget* child)
{
    park();
    clearParts();
    QWidget* frame = m_embedded ? buildEmbedded(background, child) : buildStandard(scaffoldBackground, child);
    return frame;
}

QWidget* PageLayout::buildEmbedded(const WColor& background, QWidget* child)
{
    QPointer<PageLayout> self(this);
    auto* leading = new MacEmbeddedNavLeading([self] {
        if (self)
            self->leaveByBack();
    });
    m_backControl = leading;

    // A title view wins over the text; with neither, the header is given a null title.
    QWidget* title = nullptr;
    if (m_titleView) {
        title = m_titleView;
    } else if (const QString text = titleString(); !text.isEmpty()) {
        const WTextStyle style = myTextTheme().headingMedium.copyWith({ .fontSize = 18, .height = 1.2 });
        m_titleText = new WText(text,
            { .style = style, .maxLines = 1, .overflow = WTextOverflow::ellipsis, .textAlign = WTextAlign::left });
        title = m_titleText;
    }
    m_header = new MacDesktopNavHeader(leading, m_suffix, title);

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    // An empty widget stands in for a missing body, so the stretch still goes below the header.
    QWidget* body = child ? child : new QWidget;
    layout->addWidget(m_params.alignBodyWithTitle ? new TitleAlignedBox(body) : body, 1);
    // Over the whole window the page gives itself the content area's insets.
    QWidget* content = m_inContentArea ? column : new MacDesktopContent(column);

    // There is no app bar here, as the header is part of the body. The scaffold paints the page
    // colour itself, so an opaque colour covers the builder's box and its fade.
    m_scaffold = new PageScaffold({
        .body = content,
        .floatingButton = m_floatingButton,
        .floatingButtonLocation = m_params.floatingButtonLocation,
        .bottomSheet = m_bottomSheet,
        .resizeToAvoidBottomInset = m_params.resizeToAvoidBottomInset,
        .background = background,
    });
    return m_scaffold;
}

QWidget* PageLayout::buildStandard(const WColor& scaffoldBackground, QWidget* child)
{
    auto* bar = new PageTitleBar(m_params.toolbarHeight, scaffoldBackground);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_leading = buildLeading();
    m_titleArea = buildTitleArea();
    m_trailing = buildTrailing();
    row->addWidget(m_leading);
    // Only the title area stretches. With side areas of equal width the title is centred on the
    // bar; a suffix wider than the leading area shifts that centre to the left.
    row->addWidget(m_titleArea, 1);
    row->addWidget(m_trailing);
    // This points at the inner strip, not at the WSystemUiContainer that wraps it in the scaffold.
    m_titleBar = bar;

    QWidget* body = child ? child : new QWidget;
    if (m_params.alignBodyWithTitle) {
        // The title is centred here: the body keeps the settings pages' side margin instead of
        // running into the frame's edges.
        auto* box = new QWidget;
        auto* boxLayout = new QVBoxLayout(box);
        // The inset is read once for each build; unlike TitleAlignedBox, this box does not follow
        // the metrics by itself.
        const int side = pageLayoutPx(standardBodyInset());
        boxLayout->setContentsMargins(side, 0, side, 0);
        boxLayout->setSpacing(0);
        boxLayout->addWidget(body);
        body = box;
    }
    m_scaffold = new PageScaffold({
        .appBar = new WSystemUiContainer(overlayStyle(), bar),
        .body = body,
        .floatingButton = m_floatingButton,
        .floatingButtonLocation = m_params.floatingButtonLocation,
        .bottomSheet = m_bottomSheet,
        .resizeToAvoidBottomInset = m_params.resizeToAvoidBottomInset,
        .background = scaffoldBackground,
    });
    return m_scaffold;
}

QWidget* PageLayout::buildLeading()
{
    QWidget* area = nullptr;
    // A prefix replaces the chevron entirely: m_backControl stays null and no back action is
    // attached here.
    if (m_prefix) {
        area = boxOf(m_prefix, Qt::AlignVCenter);
    } else {
        QPointer<PageLayout> self(this);
        auto* back = new PageBackControl([self] {
            if (!self)
                return;
            // The tap arrives through Qt's event delivery, which exceptions must not cross, and
            // the caller's onBack may throw, so errors are reported here.
            try {
                self->leaveByBack();
            } catch (...) {
                reportUncaughtError(std::current_exception(), QStringLiteral("page back"));
            }
        });
        m_backControl = back;
        area = back;
    }
    // A given width is taken as pixels; only the default has passed through the screen scale.
    area->setFixedWidth(pageLayoutPx(m_params.prefixWidth.value_or(defaultSlotWidth())));
    return area;
}

QString PageLayout::titleString() const
{
    // The key wins when both are set. With neither, the empty string tells the callers to create
    // no text widget.
    if (m_params.titleKey)
        return wTr(*m_params.titleKey);
    return m_params.title.value_or(QString());
}

QWidget* PageLayout::buildTitleArea()
{
    // A title view sits on the bar's middle line, level with the back control.
    if (m_titleView)
        return boxOf(m_titleView, Qt::AlignVCenter);
    if (const QString text = titleString(); !text.isEmpty()) {
        m_titleText = new WText(
            text, { .style = myTextTheme().headingSmallHighlight(), .textAlign = WTextAlign::center });
        return boxOf(m_titleText, Qt::AlignCenter);
    }
    // The empty widget still takes the row's stretch and so keeps the trailing area at the right
    // edge.
    return new QWidget;
}

QWidget* PageLayout::buildTrailing()
{
    // With a suffix the area is as wide as the suffix needs and suffixWidth is not used; without
    // one, the empty area balances the leading side.
    if (m_suffix)
        return boxOf(m_suffix, Qt::AlignRight | Qt::AlignVCenter);
    auto* empty = new QWidget;
    empty->setFixedWidth(pageLayoutPx(m_params.suffixWidth.value_or(defaultSlotWidth())));
    return empty;
}
