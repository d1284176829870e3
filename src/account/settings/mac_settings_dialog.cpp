/*
 * Lays out a window with a list of sections on the left and the scrolling settings page on the
 * right, and keeps the highlight in step with the scroll position. The section keys link the two:
 * they are made once, handed to each page built, and looked up by id to find a section's widget. A
 * click animates the scroll bar, whose changes run onScroll(), and both paths end in setActive().
 * A change of look rebuilds both columns from the stored options, keys and active id, so widget
 * pointers last only until then.
 */
#include "account/settings/mac_settings_dialog.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_route.h"
#include "kit/ui/w_ui_animation.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

int dialogPx(double value)
{
    return int(std::lround(value));
}

// A one-pixel line in the theme's divider colour, across or down.
class SettingsDivider : public QWidget {
public:
    // Only the thickness is fixed; the length comes from the layout the line is put in.
    explicit SettingsDivider(Qt::Orientation orientation)
    {
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), myColorTheme().divider.toQColor());
    }
};

WTextStyle entryStyle(bool active)
{
    WTextStyle style = myTextTheme().mainbodyMedium.copyWith({ .color = myColorTheme().text });
    if (active)
        style.fontWeight = 700;
    return style;
}

} // namespace

// Starts inactive, with the normal weight to match m_active. The title text is kept because
// setActive() needs it to make another label.
SettingsNavEntry::SettingsNavEntry(
    QString id, const QString& title, const QString& icon, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_id(std::move(id))
    , m_titleText(title)
{
    setObjectName(QStringLiteral("SettingsNavEntry"));
    const WScreenUtil& screen = WScreenUtil::instance();
    setFixedHeight(dialogPx(screen.h(36)));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(dialogPx(screen.w(10)), 0, dialogPx(screen.w(10)), 0);
    row->setSpacing(dialogPx(screen.w(8)));
    const double side = screen.w(18);
    row->addWidget(new WSvgPicture({ .path = icon, .width = side, .height = side, .color = myColorTheme().text }), 0,
        Qt::AlignVCenter);
    m_title = new WText(title, { .style = entryStyle(false), .maxLines = 1, .overflow = WTextOverflow::ellipsis });
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    // The tap belongs to the whole row, so the icon and the empty space beside the title respond
    // as well.
    WTapTracker::attach(this, { .onTap = std::move(onTap), .tag = QStringLiteral("SettingsNavEntry") });
}

// Derived from the text colour at 6 or 12 percent opacity depending on the theme, so it follows
// the theme without a colour of its own.
WColor SettingsNavEntry::activeFill()
{
    return myColorTheme().text.withOpacity(theming(0.06, 0.12));
}

// The dialog calls this on each entry whenever the highlight moves. The early return limits the
// work to the entries whose state really changes.
void SettingsNavEntry::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // A title in the other weight: WText takes its style once.
    auto* title
        = new WText(m_titleText, { .style = entryStyle(active), .maxLines = 1, .overflow = WTextOverflow::ellipsis });
    // replaceWidget() puts the new label in the same slot and hands back the old layout item,
    // which the caller owns. Deleting that item does not delete its widget, so the old label is
    // deleted separately.
    delete layout()->replaceWidget(m_title, title);
    delete m_title;
    m_title = title;
    update();
}

// Draws just the rounded fill; the icon and title are child widgets and are painted over it.
void SettingsNavEntry::paintEvent(QPaintEvent*)
{
    if (!m_active)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    const double radius = WScreenUtil::instance().r(8);
    box.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(box, activeFill().toQColor());
}

// The order must match the page from top to bottom, because onScroll() stops at the first section
// that is too low. The ids also index the section keys, and the initial active id has to be one of
// them. Titles are stored as message keys and translated when the column is built.
const QList<MacSettingsDialog::NavSection>& MacSettingsDialog::navSections()
{
    static const QList<NavSection> sections {
        { QStringLiteral("account"), Msg::pageSettingsMyAccount,
            QStringLiteral(":/assets/svgs/settings/profile_circle.svg") },
        { QStringLiteral("support"), Msg::settingsSupport,
            QStringLiteral(":/assets/svgs/settings/question_circle.svg") },
        { QStringLiteral("apps"), Msg::settingsRecommendedAiApps,
            QStringLiteral(":/assets/svgs/settings/app_badge.svg") },
    };
    return sections;
}

MacSettingsDialog::MacSettingsDialog(Options options, QWidget* parent)
    : MacSettingsPanel(new QWidget, parent)
    , SettingsMixin(this)
{
    setObjectName(QStringLiteral("MacSettingsDialog"));
    // One profile refresh per opening: the page inside leaves it to the window.
    spawn(initUser(), QStringLiteral("MacSettingsDialog.initUser"));
    // The keys are shared objects made once per window. They outlive each page, so lookups by id
    // need no change after a rebuild.
    for (const NavSection& section : navSections()) {
        auto key = std::make_shared<SettingsSectionKey>();
        key->label = QStringLiteral("sp_") + section.id;
        m_sectionKeys.insert(section.id, key);
    }
    // buildContent() reads the options and casts the content's layout to a QHBoxLayout, so both
    // must be in place before it runs.
    m_options = std::move(options);
    auto* row = new QHBoxLayout(content());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    buildContent();
}

// Expects an empty row and an empty entry list, as at construction or after applyLook() has
// cleared them.
void MacSettingsDialog::buildContent()
{
    auto* row = static_cast<QHBoxLayout*>(content()->layout());
    row->addWidget(buildSide());
    row->addWidget(new SettingsDivider(Qt::Vertical));
    // The options go in by value: buildMain() moves the apps out of its copy, and m_options stays
    // whole for the next rebuild.
    row->addWidget(buildMain(m_options), 1);
    // New entries start inactive, so the remembered section is highlighted again.
    setActive(m_active);
}

// Rebuilds both columns while keeping the active section and the scroll position. A running scroll
// is stopped first, because its ticks write to the scroll bar through m_scroll, which is about to
// be replaced.
void MacSettingsDialog::applyLook()
{
    MacSettingsPanel::applyLook();
    // The side and the page resolved their looks when built: both are built again, where the
    // user was. A row's action waiting on a window above ends with that window and uses nothing
    // of the page it came from.
    if (m_animation)
        m_animation->stop();
    // Has to be read now, as the old scroll bar goes away with its column. It is 0 if there is no
    // scroll area yet.
    const int scrolled = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    // The entries are about to be removed, and setActive() walks this list, so it is emptied
    // before buildSide() fills it again.
    m_entries.clear();
    WLayoutItems::clear(content()->layout(), { .hide = true, .unparent = true });
    buildContent();
    // Back to the same place once the new page has its height.
    const QPointer<QScrollArea> scroll = m_scroll;
    // Set at once, the value would be clamped to the range the new bar has before layout: 300 with
    // a maximum of 0 becomes 0. The guarded pointer covers another rebuild, or the end of the
    // window, before the timer fires.
    WUiClock::instance().singleShot(0, this, [scroll, scrolled] {
        if (scroll)
            scroll->verticalScrollBar()->setValue(scrolled);
    });
}

QSize MacSettingsDialog::panelSize(const QSize&) const
{
    const WScreenUtil& screen = WScreenUtil::instance();
    return QSize(std::clamp(dialogPx(screen.w(kWidth)), kMinWidth, kMaxWidth), dialogPx(screen.h(kHeight)));
}

QWidget* MacSettingsDialog::buildSide()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* side = new QWidget;
    side->setObjectName(QStringLiteral("SettingsSide"));
    side->setFixedWidth(dialogPx(screen.w(kSideWidth)));
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget;
    // Both columns use the same header height, so the lines under them meet at the same level.
    header->setFixedHeight(dialogPx(screen.h(kHeaderHeight)));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(dialogPx(screen.w(20)), 0, dialogPx(screen.w(12)), 0);
    m_title = new WText(wTr(Msg::settingsSettings),
        { .style = myTextTheme().titleMedium.copyWith({ .fontWeight = 700, .color = myColorTheme().text }),
            .maxLines = 1 });
    headerRow->addWidget(m_title, 1, Qt::AlignVCenter);
    column->addWidget(header);
    column->addWidget(new SettingsDivider(Qt::Horizontal));

    auto* entries = new QWidget;
    auto* entryColumn = new QVBoxLayout(entries);
    entryColumn->setContentsMargins(
        dialogPx(screen.w(10)), dialogPx(screen.h(10)), dialogPx(screen.w(10)), dialogPx(screen.h(10)));
    entryColumn->setSpacing(dialogPx(screen.h(4)));
    for (const NavSection& section : navSections()) {
        const QString id = section.id;
        // The id is captured by copy, since the callback runs long after the loop. The section's
        // widget is looked up at the click, so this column can be built before the page.
        auto* entry = new SettingsNavEntry(id, wTr(section.title), section.icon, [this, id] { scrollToSection(id); });
        m_entries.append(entry);
        entryColumn->addWidget(entry);
    }
    column->addWidget(entries);
    // Takes the remaining height, keeping the entries together under the header.
    column->addStretch(1);
    return side;
}

// Builds the right column: a header with the close button, then the settings page in its scroll
// area. It sets m_close, m_settingsPage and m_scroll, replacing the pointers of an earlier build.
QWidget* MacSettingsDialog::buildMain(Options options)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* main = new QWidget;
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget;
    header->setFixedHeight(dialogPx(screen.h(kHeaderHeight)));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, dialogPx(screen.w(12)), 0);
    headerRow->addStretch(1);
    const double cross = screen.w(18);
    // The box is larger than the cross to give a bigger click target: at scale 1, 18 in 28 leaves
    // 5 pixels on each side.
    auto* close = new WContainer({
        .child = new WSvgPicture({ .path = QStringLiteral(":/assets/svgs/settings/close.svg"),
            .width = cross,
            .height = cross,
            .color = myColorTheme().text.withOpacity(0.6) }),
        .onTap = [this] { WRoute::close(this); },
        .size = screen.w(28),
        .radius = screen.r(6),
        .center = true,
    });
    close->setObjectName(QStringLiteral("SettingsClose"));
    close->setToolTip(wTr(Msg::commonExit));
    close->setCursor(Qt::PointingHandCursor);
    m_close = close;
    headerRow->addWidget(close, 0, Qt::AlignVCenter);
    column->addWidget(header);
    column->addWidget(new SettingsDivider(Qt::Horizontal));

    m_settingsPage
        = new SettingsPage({ .sectionKeys = m_sectionKeys, .initUser = false, .apps = std::move(options.apps) });
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("SettingsScrollContent"));
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(dialogPx(screen.w(kPageHorizontalMargin)), dialogPx(screen.h(kPageVerticalMargin)),
        dialogPx(screen.w(kPageHorizontalMargin)), dialogPx(screen.h(kPageVerticalMargin)));
    innerColumn->setSpacing(0);
    innerColumn->addWidget(m_settingsPage);
    // Absorbs spare height when the page is shorter than the visible area, so its sections are not
    // spread apart.
    innerColumn->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("SettingsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the page does not change width when its height starts or stops exceeding
    // the visible area.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(inner);
    // After setWidget(), which would switch this fill back on.
    inner->setAutoFillBackground(false);
    // Runs for the wheel, dragging, animation ticks and the restored position alike. Each build
    // has a new bar and so needs its own connection; the old one ends with the old bar.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &MacSettingsDialog::onScroll);
    column->addWidget(m_scroll, 1);
    return main;
}

// The context is used only before the wait, so it may go away while the window is open. The result
// of the route is dropped: callers learn just that the window closed.
QCoro::Task<void> MacSettingsDialog::show(QWidget* context, Options options)
{
    WNavigator& navigator = WNavigatorUtils::navigatorOf(context);
    auto* route = new WRoute(new MacSettingsDialog(std::move(options)),
        WRouteOptions {
            .kind = WRouteKind::dialog,
            .barrierColor = macSettingsBarrierColor(),
            .barrierDismissible = true,
        });
    QCoro::Task<std::optional<QVariant>> closed = navigator.push(route);
    co_await closed;
}

// Gives null for an unknown id. The entry found is valid only until the next change of look.
SettingsNavEntry* MacSettingsDialog::entry(const QString& id) const
{
    for (SettingsNavEntry* entry : m_entries) {
        if (entry->id() == id)
            return entry;
    }
    return nullptr;
}

// The pointer is guarded, so it turns null once a finished animation has been deleted.
bool MacSettingsDialog::isScrolling() const
{
    return m_animation && m_animation->isAnimating();
}

void MacSettingsDialog::scrollToSection(const QString& id)
{
    const std::shared_ptr<SettingsSectionKey> key = m_sectionKeys.value(id);
    QWidget* section = key ? key->section.data() : nullptr;
    if (!section)
        return;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int start = bar->value();
    // Measured inside the scrolled content, so the result does not depend on the current position.
    // The clamp matters near the end: a section at 900 with a maximum of 700 stops at 700, short
    // of the top.
    const int target = std::clamp(section->mapTo(m_scroll->widget(), QPoint()).y(), bar->minimum(), bar->maximum());
    // A second click during a scroll replaces the first animation, so two never drive the bar
    // together. The new one starts from wherever the page is now.
    if (m_animation) {
        m_animation->stop();
        m_animation->deleteLater();
    }
    // The bar would not move and so would report no change; the highlight is set directly.
    if (target == start) {
        setActive(id);
        return;
    }
    auto* animation = new WUiAnimation(kScrollMs, this);
    m_animation = animation;
    // Fast at first, then slowing down. From 0 to 400, halfway through the time gives 1 - 0.125 =
    // 0.875, so 350; at the end the factor is 1 and the target is hit exactly. Each change also
    // runs onScroll(), so the highlight passes through the sections on the way.
    connect(animation, &WUiAnimation::ticked, this, [this, start, target](double t) {
        const double eased = 1 - std::pow(1 - t, 3);
        m_scroll->verticalScrollBar()->setValue(int(std::lround(start + (target - start) * eased)));
    });
    connect(animation, &WUiAnimation::completed, this, [this, animation, id](bool) {
        animation->deleteLater();
        // A window already closing keeps its highlight.
        if (const WRoute* route = WRoute::of(this); route && !route->isActive())
            return;
        // Settles on the clicked section even where onScroll() chose another. With section tops at
        // 60 and 140, both are above the line at 160 and it picks the second, though the first was
        // clicked.
        setActive(id);
    });
    // Started after both handlers are connected, so no tick or completion is missed.
    animation->forward();
}

// Walks down the page and keeps the last section whose top is above the line. With tops at -200,
// 90 and 400 the second one wins. If none qualifies, the highlight stays where it was.
void MacSettingsDialog::onScroll()
{
    std::optional<QString> reached;
    // The top-level window is an ancestor of the sections, as mapTo() requires, and its top edge
    // is where the line is measured from.
    QWidget* top = window();
    for (const NavSection& section : navSections()) {
        const std::shared_ptr<SettingsSectionKey> key = m_sectionKeys.value(section.id);
        QWidget* block = key ? key->section.data() : nullptr;
        if (!block || !block->isVisible())
            continue;
        // A top at exactly 160 does not count yet. Later sections lie lower still, so the walk can
        // stop here.
        if (block->mapTo(top, QPoint()).y() >= kTrackLine)
            break;
        reached = section.id;
    }
    if (reached && *reached != m_active)
        setActive(*reached);
}

// Remembers the id for the next rebuild and updates the entries; an id that matches none clears
// the highlight. buildContent() passes m_active itself, which is harmless because the text is only
// assigned to itself.
void MacSettingsDialog::setActive(const QString& id)
{
    m_active = id;
    for (SettingsNavEntry* entry : m_entries)
        entry->setActive(entry->id() == id);
}
