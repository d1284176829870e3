/*
 * Builds a column whose search box stays for the widget's life, while its rows and account footer
 * are replaced when their data changes. A changed folder list or selection goes through
 * rebuildRows, which makes fresh rows from m_folder, m_allSelected, m_chatSelected and m_expanded;
 * a changed user goes through rebuildFooter. Opening or closing the folders goes through
 * toggleFolders, which keeps the chevron and section so that they can animate. Taps leave through
 * the callbacks in Params, and a row's highlight changes only once setSelection is called.
 * rebuildRows has to create m_folderSection before fillFolderSection or toggleFolders uses it.
 */
#include "shell/home/mac_home_sidebar.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_ui_animation.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_i18n.h"
#include "shell/home/home_hover_surface.h"
#include "shell/home/home_show_now.h"
#include "shell/layout/mac_tooltip.h"
#include "shell/services/folder_services.h"
#include "ui_kit/controls/t_inputs.h"
#include "ui_kit/controls/w_context_menu.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_text.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Qt margins and fixed sizes take whole pixels, while the scaled sizes are fractions. Halves round
// away from zero: 10.5 gives 11, 10.4 gives 10.
int sidebarPx(double value) { return int(std::lround(value)); }

// A small icon button of the sidebar: an icon in `neutral1` at 55 % with a hover fill.
QWidget* sidebarIconButton(const QString& icon, std::function<void()> onTap)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    const int pad = sidebarPx(screen.w(4));
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->addWidget(new WIcon(icon, screen.w(16), myColorTheme().neutral1.withOpacity(0.55)));
    return new HomeHoverSurface({ .child = box, .radius = screen.r(3), .onTap = std::move(onTap) });
}

// The folders header: chevron, title, trailing button; a tap anywhere flips the list.
QWidget* sidebarSectionHeader(const QString& title, SidebarChevron* chevron, std::function<void()> onTap, QWidget* trailing)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(sidebarPx(screen.w(10)), sidebarPx(screen.h(7)), sidebarPx(screen.w(6)), sidebarPx(screen.h(7)));
    layout->setSpacing(sidebarPx(screen.w(6)));
    // The caller made the chevron and keeps its pointer to turn it later; adding it here gives it
    // a parent, so it dies with this row.
    layout->addWidget(chevron);
    WTextStyle style = myTextTheme().mainbodySmall.copyWith({ .fontWeight = 500 });
    style.color = myColorTheme().neutral1;
    // The stretch of 1 gives the title all spare width, which pushes the trailing button to the
    // right edge and makes a long title elide instead of widening the sidebar.
    layout->addWidget(new WText(title, { .style = style, .maxLines = 1, .overflow = WTextOverflow::ellipsis }), 1);
    if (trailing)
        layout->addWidget(trailing);
    return new HomeHoverSurface({ .child = row, .radius = screen.r(4), .onTap = std::move(onTap) });
}

// The account footer row.
QWidget* sidebarFooterRow(const QString& label, const QString& channel, std::function<void()> onTap)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, sidebarPx(screen.h(4)), 0, sidebarPx(screen.h(4)));
    layout->setSpacing(sidebarPx(screen.w(10)));
    // An empty label still gets a letter in its avatar. A label "mira" gives "M".
    const QString initial = (label.isEmpty() ? QStringLiteral("Ostrel") : label).left(1).toUpper();
    WTextStyle initialStyle = myTextTheme().textSmall.copyWith({ .fontWeight = 600 });
    initialStyle.color = WColors::white;
    // The radius is half the size and both scale through w(), so the avatar stays a circle at any
    // scale.
    auto* avatar = new WContainer({ .child = new WText(initial, { .style = initialStyle }),
        .size = screen.w(28),
        .radius = screen.w(14),
        .gradient = WLinearGradient { { WColor(0xFF667EEA), WColor(0xFF764BA2) }, QPointF(-1, 0), QPointF(1, 0) },
        .center = true });
    layout->addWidget(avatar);
    WTextStyle labelStyle = myTextTheme().footnote.copyWith({ .fontWeight = 500 });
    labelStyle.color = myColorTheme().text;
    WTextStyle channelStyle = myTextTheme().textSmall;
    channelStyle.color = myColorTheme().neutral1.withOpacity(0.5);
    // An address cut in the middle keeps both its name and its domain readable.
    auto* labelText
        = new WText(label, { .style = labelStyle, .maxLines = 1, .overflow = WTextOverflow::ellipsisMiddle });
    labelText->setObjectName(QStringLiteral("accountLabel"));
    QList<QWidget*> lines { labelText };
    // No provider line for an account whose record names none.
    if (!channel.isEmpty()) {
        auto* channelText
            = new WText(channel, { .style = channelStyle, .maxLines = 1, .overflow = WTextOverflow::ellipsis });
        channelText->setObjectName(QStringLiteral("accountProvider"));
        lines.append(channelText);
    }
    auto* texts = new WColumn(lines,
        { .crossAxisAlignment = WCrossAxisAlignment::start, .mainAxisSize = WMainAxisSize::min, .gap = screen.h(2) });
    layout->addWidget(texts, 1);
    layout->addWidget(new WIcon(QStringLiteral("chevron.up.chevron.down"), screen.w(14), myColorTheme().neutral1.withOpacity(0.45)));
    return new HomeHoverSurface({ .child = row, .radius = screen.r(4), .onTap = std::move(onTap) });
}

// The row of a sidebar entry: icon, gap, label.
QWidget* sidebarNavRow(const SidebarNavItem::Params& params)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    // The indent is added before rounding, so one rounding error is made instead of two: 12.5 +
    // 22.5 gives 35, where rounding each part first would give 13 + 23 = 36.
    layout->setContentsMargins(sidebarPx(screen.w(10) + params.indent), sidebarPx(screen.h(7)), sidebarPx(screen.w(10)),
        sidebarPx(screen.h(7)));
    layout->setSpacing(sidebarPx(screen.w(8)));
    // Selection shows in two places: the icon and label colours are chosen here, and the fill
    // comes from the `highlighted` flag that the SidebarNavItem constructor sets from the same
    // field.
    const WColor iconColor = params.selected ? SidebarNavItem::strongColor() : myColorTheme().neutral1.withOpacity(0.55);
    layout->addWidget(new WIcon(params.icon, screen.w(16), iconColor));
    WTextStyle style = myTextTheme().mainbodySmall;
    style.color = params.selected ? SidebarNavItem::strongColor() : myColorTheme().text;
    layout->addWidget(new WText(params.label, { .style = style, .maxLines = 1, .overflow = WTextOverflow::ellipsis }), 1);
    return row;
}

// Draws the icon once into a picture, so that SidebarChevron::paintEvent can rotate it freely. The
// theme colour is fixed at this moment; a chevron shows another one only when it is built again.
QPixmap sidebarChevronPixmap(const QString& symbol, double size)
{
    WIcon icon(symbol, size, myColorTheme().neutral1);
    // An icon that reports no size gets 14 by 14, since an empty pixmap could not be painted on.
    icon.resize(icon.effectiveSize() > 0 ? QSize(sidebarPx(icon.effectiveSize()), sidebarPx(icon.effectiveSize())) : QSize(14, 14));
    // The pixmap holds device pixels: a 14 px icon at a ratio of 2 needs 28 by 28. Setting the
    // ratio on the pixmap makes it draw at 14 again, but sharp.
    QPixmap picture(icon.size() * icon.devicePixelRatioF());
    picture.setDevicePixelRatio(icon.devicePixelRatioF());
    // A new QPixmap has undefined content, so it must be cleared before the icon is drawn over it.
    picture.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the area around the icon transparent; a
    // filled square would show as it turns.
    icon.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

// Shared by the chevron and the folder section. It maps 0 to 0, 0.25 to 0.0625, 0.5 to 0.5 and 1
// to 1.
double sidebarEaseInOut(double t) { return QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t); }

} // namespace

SidebarChevron::SidebarChevron(bool expanded, double size, QWidget* parent)
    : QWidget(parent)
    , m_down(sidebarChevronPixmap(QStringLiteral("chevron.down"), size))
    , m_right(sidebarChevronPixmap(QStringLiteral("chevron.right"), size))
    , m_expanded(expanded)
    , m_animation(new WUiAnimation(kDurationMs, this))
{
    // A value of 1 means at rest, so a chevron built by rebuildRows shows its state at once,
    // without a turn.
    m_animation->setValue(1);
    const int side = sidebarPx(size);
    setFixedSize(side, side);
    connect(m_animation, &WUiAnimation::ticked, this, qOverload<>(&QWidget::update));
}

void SidebarChevron::setExpanded(bool expanded)
{
    // Without this return, a repeated call with the same state would restart the turn.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    // m_expanded already names the new picture here; paintEvent takes the opposite one as the old
    // picture while the value is below 1.
    m_animation->setValue(0);
    m_animation->forward();
    update();
}

bool SidebarChevron::isAnimating() const { return m_animation->isAnimating(); }

double SidebarChevron::newAngle() const { return -90 * (1 - sidebarEaseInOut(m_animation->value())); }

void SidebarChevron::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(rect()).center();
    // Moving the origin to the centre and drawing from minus half the picture's size turns it
    // about its own middle. The save and restore pair keeps the first picture's rotation from
    // adding to the second's.
    auto draw = [&](const QPixmap& picture, double angle) {
        painter.save();
        painter.translate(centre);
        painter.rotate(angle);
        const QSizeF size = QSizeF(picture.size()) / picture.devicePixelRatio();
        painter.drawPixmap(QPointF(-size.width() / 2, -size.height() / 2), picture);
        painter.restore();
    };
    const double eased = sidebarEaseInOut(m_animation->value());
    // At a value of 0.25 the eased value is 0.0625, so the old picture stands at -5.625 degrees
    // and the new one at -84.375. At 1 the old one is skipped and the new one is upright.
    if (m_animation->value() < 1)
        draw(m_expanded ? m_right : m_down, -90 * eased);
    draw(m_expanded ? m_down : m_right, newAngle());
}

SidebarExpandSection::SidebarExpandSection(QWidget* child, bool expanded, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_animation(new WUiAnimation(kDurationMs, this))
{
    // The section owns the child from here on, but no layout manages it: apply() and resizeEvent()
    // place it by hand, which lets it be taller than the section.
    m_child->setParent(this);
    m_child->installEventFilter(this);
    // Sets the end state directly, so a section built open does not play its opening.
    m_animation->setValue(expanded ? 1 : 0);
    connect(m_animation, &WUiAnimation::ticked, this, &SidebarExpandSection::apply);
    // `completed` also fires after opening; only the end of a reverse run means the rows are out
    // of sight and may be deleted.
    connect(m_animation, &WUiAnimation::completed, this, [this](bool forward) {
        if (!forward)
            emit collapsed();
    });
    // No tick has come yet, so the first height and visibility must be set here.
    apply();
}

void SidebarExpandSection::setExpanded(bool expanded)
{
    if (expanded)
        m_animation->forward();
    else
        m_animation->reverse();
}

bool SidebarExpandSection::isAnimating() const { return m_animation->isAnimating(); }

// The height is the child's full height times the eased value: a child of 200 px at 0.5 gives 100,
// and at 0.25 gives 12.5, rounded to 13.
QSize SidebarExpandSection::sizeHint() const
{
    const QSize full = m_child->sizeHint();
    return { full.width(), sidebarPx(full.height() * sidebarEaseInOut(m_animation->value())) };
}

void SidebarExpandSection::apply()
{
    // The fixed height makes the surrounding layout move what lies below on each tick.
    setFixedHeight(sizeHint().height());
    // At 0 the child is hidden as well as clipped, so its rows cannot take keyboard focus while
    // the section is closed.
    m_child->setVisible(m_animation->value() > 0);
    m_child->setGeometry(0, 0, width(), m_child->sizeHint().height());
}

// The width comes from the section but the height from the child's own hint, so a half-open
// section cuts rows off at the bottom and does not squeeze them.
void SidebarExpandSection::resizeEvent(QResizeEvent*) { m_child->setGeometry(0, 0, width(), m_child->sizeHint().height()); }

bool SidebarExpandSection::eventFilter(QObject* watched, QEvent* event)
{
    // The child's rows change with the folder list: follow its new height.
    if (watched == m_child && event->type() == QEvent::LayoutRequest)
        apply();
    // The event is passed on, because the child's own layout needs the same LayoutRequest to place
    // its rows.
    return QWidget::eventFilter(watched, event);
}

// The base class is built before m_params, so sidebarNavRow and `onTap` read `params` while it is
// still whole; the move comes last.
SidebarNavItem::SidebarNavItem(Params params, QWidget* parent)
    : HomeHoverSurface({ .child = sidebarNavRow(params), .radius = WScreenUtil::instance().r(4), .onTap = params.onTap,
                           .highlighted = params.selected },
          parent)
    , m_params(std::move(params))
{
}

WColor SidebarNavItem::hoverColor() { return HomeHoverSurface::defaultHoverColor(); }
WColor SidebarNavItem::strongColor() { return theming(WColor(0xFF1F1F1F), WColors::white); }

MacHomeSidebar::MacHomeSidebar(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    setObjectName(QStringLiteral("MacHomeSidebar"));
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* searchBox = new QWidget;
    auto* searchLayout = new QHBoxLayout(searchBox);
    searchLayout->setContentsMargins(sidebarPx(screen.w(12)), sidebarPx(screen.h(60)), sidebarPx(screen.w(12)), 0);
    auto* prefix = new QWidget;
    auto* prefixLayout = new QHBoxLayout(prefix);
    prefixLayout->setContentsMargins(sidebarPx(screen.w(8)), 0, 0, 0);
    prefixLayout->addWidget(new WIcon(QStringLiteral("magnifyingglass"), screen.w(16), myColorTheme().neutral1.withOpacity(0.4)));
    // The callbacks are looked up in m_params when the user types or submits, and an unset one is
    // skipped.
    m_search = new TSearch({ .onSubmitted = [this](const QString& text) {
                                if (m_params.onSearchSubmitted)
                                    m_params.onSearchSubmitted(text);
                            },
        .onChanged = [this](const QString& text) {
            if (m_params.onSearchChanged)
                m_params.onSearchChanged(text);
        },
        .prefix = prefix });
    m_search->setFixedHeight(sidebarPx(screen.h(36)));
    searchLayout->addWidget(m_search);
    layout->addWidget(searchBox);

    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(sidebarPx(screen.w(8)), sidebarPx(screen.h(12)), sidebarPx(screen.w(8)), 0);
    m_rowsLayout->setSpacing(0);
    layout->addWidget(m_rows);
    // The stretch takes the spare height between rows and footer, which keeps the footer at the
    // bottom when the folder section grows or shrinks.
    layout->addStretch(1);
    m_footerHost = new QWidget;
    auto* footerLayout = new QVBoxLayout(m_footerHost);
    const int pad = sidebarPx(screen.w(12));
    footerLayout->setContentsMargins(pad, pad, pad, pad);
    layout->addWidget(m_footerHost);

    connect(&Services::get<FolderServices>(), &FolderServices::changed, this, &MacHomeSidebar::rebuildRows);
    // With no user provider at this point, the footer keeps its fallback label, as nothing is
    // connected to refresh it.
    if (WUserProvider* users = WUserProvider::find())
        connect(users, &WUserProvider::changed, this, &MacHomeSidebar::rebuildFooter);
    // Both calls fill hosts made above, m_rowsLayout and m_footerHost, so they must follow them.
    rebuildRows();
    rebuildFooter();
}

QLineEdit* MacHomeSidebar::searchField() const { return m_search->field(); }

// An unchanged selection returns early, which spares the rows and lets a running folder animation
// finish; a changed one replaces them all.
void MacHomeSidebar::setSelection(std::optional<FolderModel> folder, bool allNotebooksSelected, bool chatSelected)
{
    if (m_folder == folder && m_allSelected == allNotebooksSelected && m_chatSelected == chatSelected)
        return;
    m_folder = std::move(folder);
    m_allSelected = allNotebooksSelected;
    m_chatSelected = chatSelected;
    rebuildRows();
}

// Works on the existing chevron and section. A rebuild would replace both with widgets already at
// rest, and no animation would show.
void MacHomeSidebar::toggleFolders()
{
    m_expanded = !m_expanded;
    m_chevron->setExpanded(m_expanded);
    // The rows go in before the section opens, since its height is computed from theirs. On
    // closing, the list is emptied first so that folderItems() holds no pointers to rows about to
    // be deleted.
    if (m_expanded)
        fillFolderSection();
    else
        m_folderItems.clear(); // the rows go once the section has closed
    m_folderSection->setExpanded(m_expanded);
}

QList<WContextMenuItemV2> MacHomeSidebar::folderMenuItems()
{
    return { WContextMenuItemV2::edit(),
        WContextMenuItemV2 { QStringLiteral("delete"), wTr(Msg::commonDelete), QStringLiteral("trash"), true } };
}

void MacHomeSidebar::handleFolderMenuAction(const QString& id, const FolderModel& folder)
{
    Services::get<FolderServices>().runRowAction(this, id, folder);
}

void MacHomeSidebar::rebuildRows()
{
    // Hidden at once: a frame painted before their deletion shows only the new rows.
    WLayoutItems::clear(m_rowsLayout, { .hide = true });
    // The old rows are on their way out, so their pointers must leave the list even if the section
    // is closed and no new ones are added.
    m_folderItems.clear();
    const WScreenUtil& screen = WScreenUtil::instance();
    m_chat = new SidebarNavItem(
        { QStringLiteral("bubble.left"), wTr(Msg::homeChatWithAllNotes), m_chatSelected, 0, [this] {
             if (m_params.onTapChat)
                 m_params.onTapChat();
         } });
    m_rowsLayout->addWidget(m_chat);
    m_rowsLayout->addSpacing(sidebarPx(screen.h(3)));
    m_all = new SidebarNavItem({ QStringLiteral("book"), wTr(Msg::sheetFolderAllNotebooks), m_allSelected, 0, [this] {
                                    if (m_params.onTapAllNotebooks)
                                        m_params.onTapAllNotebooks();
                                } });
    m_rowsLayout->addWidget(m_all);
    m_rowsLayout->addSpacing(sidebarPx(screen.h(3)));
    // Adding a folder is a coroutine and a tap handler cannot await it, so it is spawned. The rows
    // follow when FolderServices emits `changed`.
    auto* plus = sidebarIconButton(QStringLiteral("plus"),
        [this] { spawn(Services::get<FolderServices>().add(this), QStringLiteral("sidebar.addFolder")); });
    m_addFolder = new MacTooltip(wTr(Msg::pageFolderNewFolder), plus);
    m_chevron = new SidebarChevron(m_expanded, screen.w(14));
    m_rowsLayout->addWidget(sidebarSectionHeader(
        wTr(Msg::pageHomeFolders), m_chevron, [this] { toggleFolders(); }, m_addFolder));
    auto* folderRows = new QWidget;
    auto* folderLayout = new QVBoxLayout(folderRows);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(0);
    m_folderSection = new SidebarExpandSection(folderRows, m_expanded);
    // The rows stay until the closing has ended, so the user sees them slide away. m_expanded is
    // checked again because the section may be open once more, with rows that must stay.
    connect(m_folderSection, &SidebarExpandSection::collapsed, this, [this] {
        if (!m_expanded)
            qDeleteAll(m_folderSection->child()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    });
    m_rowsLayout->addWidget(m_folderSection);
    // A closed section gets no rows; toggleFolders makes them when it is opened.
    if (m_expanded)
        fillFolderSection();
    homeShowAddedNow(m_rowsLayout);
}

void MacHomeSidebar::fillFolderSection()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    QWidget* rows = m_folderSection->child();
    // Direct children only: a recursive search would also list the widgets inside each row, which
    // die with their parent and would then be deleted twice. Deleted widgets leave the layout by
    // themselves.
    qDeleteAll(rows->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    m_folderItems.clear();
    // The cast holds because rebuildRows gives this widget a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(rows->layout());
    for (const FolderModel& folder : Services::get<FolderServices>().list()) {
        // Folders are matched by fid alone, so a folder renamed since it was selected keeps its
        // highlight.
        const bool selected = m_folder && m_folder->fid == folder.fid;
        // A tap on the selected folder clears the selection: with fid 7 selected, tapping it
        // passes nullopt, while tapping fid 8 passes that folder. The lambda copies the folder, as
        // the loop's reference ends with the loop.
        auto* item = new SidebarNavItem({ QStringLiteral("folder"), folder.name.value_or(QString()), selected, screen.w(18),
            [this, folder, selected] {
                if (m_params.onFolderChanged)
                    m_params.onFolderChanged(selected ? std::nullopt : std::optional<FolderModel>(folder));
            } });
        m_folderItems.append(item);
        layout->addWidget(new WContextMenu(folderMenuItems(),
            [this, folder](const QString& id) { handleFolderMenuAction(id, folder); }, item));
    }
}

QString MacHomeSidebar::footerLabel(const WUserProvider* users)
{
    if (users) {
        // The e-mail is trimmed only for the test and returned as stored; one made of spaces falls
        // through to the login id.
        const QString email = users->email().value_or(QString());
        if (!email.trimmed().isEmpty())
            return email;
        // An account signed in with its address has that address as its login id.
        const QString loginId = users->user() ? users->user()->loginId.value_or(QString()).trimmed() : QString();
        if (loginId.contains(QLatin1Char('@')))
            return loginId;
        if (!users->displayId().isEmpty())
            return users->displayId();
    }
    return QStringLiteral("Ostrel");
}

void MacHomeSidebar::rebuildFooter()
{
    const WUserProvider* users = WUserProvider::find();
    const QString label = footerLabel(users);
    const QString channel = users ? users->displayLoginChannel() : QString();
    // A refreshed profile that shows the same texts keeps the row it has.
    if (m_footer && label == m_footerLabel && channel == m_footerChannel)
        return;
    m_footerLabel = label;
    m_footerChannel = channel;
    // Deleting the old footer takes it out of the layout, so the new one does not end up below it.
    // On the first call m_footer is null and the delete does nothing.
    delete m_footer;
    QWidget* row = sidebarFooterRow(label, channel, [this] {
        if (m_params.onTapSettings)
            m_params.onTapSettings();
    });
    m_footer = new MacTooltip(wTr(Msg::settingsSettings), row);
    m_footerHost->layout()->addWidget(m_footer);
    homeShowAddedNow(m_footerHost->layout());
}

void MacHomeSidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), (theming(WColor(0xFFFBFBFC), myColorTheme().neutral8)).toQColor());
    // The footer's top border.
    const double opacity = isLightMode() ? 0.08 : 0.12;
    // The line is drawn on the sidebar itself at the footer host's current top, inside the host's
    // padding, so the account row does not cover it.
    painter.fillRect(QRect(0, m_footerHost->y(), width(), 1), (myColorTheme().neutral1.withOpacity(opacity)).toQColor());
}
