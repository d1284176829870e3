#include "shell/navigation/mac_desktop_sub_page_host.h"

#include "kit/theme/app_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/navigation/page_leave_keys.h"

#include <QPainter>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The box the shown page sits in.
class SubPageFrame : public QWidget {
public:
    SubPageFrame(QColor color, QWidget* parent)
        : QWidget(parent)
        , m_color(color)
    {
        setObjectName(QStringLiteral("MacDesktopSubPageFrame"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_color);
    }

private:
    QColor m_color;
};

QList<MacDesktopSubPageHost*>& liveHosts()
{
    static QList<MacDesktopSubPageHost*> hosts;
    return hosts;
}

QColor themeColor(bool recordPage)
{
    if (!AppTheme::instance().isInitialized())
        return recordPage ? QColor(Qt::white) : QColor(0xFFF5F5F7);
    const WColorTheme& colors = myColorTheme();
    return (recordPage ? colors.neutral9 : colors.background).toQColor();
}

} // namespace

MacEmbeddedSubPageScope::MacEmbeddedSubPageScope(PopFunction pop, QWidget* parent)
    : QWidget(parent)
    , m_pop(std::move(pop))
{
    setObjectName(QStringLiteral("MacEmbeddedSubPageScope"));
}

MacEmbeddedSubPageScope* MacEmbeddedSubPageScope::maybeOf(const QWidget* context)
{
    for (const QWidget* widget = context; widget; widget = widget->parentWidget()) {
        if (auto* scope = qobject_cast<MacEmbeddedSubPageScope*>(const_cast<QWidget*>(widget)))
            return scope;
    }
    return nullptr;
}

void MacEmbeddedSubPageScope::pop(std::optional<QVariant> result) const
{
    if (m_pop)
        m_pop(std::move(result));
}

QCoro::Task<std::optional<QVariant>> MacDesktopSubPageHost::pushPage(
    QWidget* context, QWidget* page, std::optional<QString> name)
{
    return showMacDesktopSubPage<QVariant>(context, page, std::move(name));
}

MacDesktopSubPageHost::MacDesktopSubPageHost(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
{
    setObjectName(QStringLiteral("MacDesktopSubPageHost"));
    if (child) {
        child->setParent(this);
        child->show();
    }
    connect(&MacDesktopSubPageController::instance(), &MacDesktopSubPageController::changed, this,
        &MacDesktopSubPageHost::refresh);
    new PageLeaveKeys(
        this, [this] { return m_frame && m_shown; }, [] { MacDesktopSubPageController::instance().leave(); });
    liveHosts().append(this);
    refresh();
    // Once this host sits in its place, a host around it gives the pages up to it.
    refreshAll();
}

MacDesktopSubPageHost::~MacDesktopSubPageHost()
{
    liveHosts().removeAll(this);
    refreshAll();
}

void MacDesktopSubPageHost::refreshAll()
{
    for (MacDesktopSubPageHost* host : std::as_const(liveHosts()))
        QMetaObject::invokeMethod(host, &MacDesktopSubPageHost::refresh, Qt::QueuedConnection);
}

bool MacDesktopSubPageHost::holdsInnerHost() const
{
    return std::any_of(liveHosts().cbegin(), liveHosts().cend(),
        [this](const MacDesktopSubPageHost* other) { return other != this && isAncestorOf(other); });
}

QColor MacDesktopSubPageHost::frameColor() const
{
    return m_frame ? static_cast<SubPageFrame*>(m_frame.data())->color() : QColor();
}

void MacDesktopSubPageHost::connectBackAction()
{
    if (m_backConnected)
        return;
    WNavigator* navigator = WNavigator::of(this);
    if (!navigator)
        return;
    m_backConnected = true;
    navigator->addBackHandler(this, [](const std::optional<QVariant>& result) {
        MacDesktopSubPageController& controller = MacDesktopSubPageController::instance();
        if (!controller.hasSubPage())
            return false;
        controller.leave(result);
        return true;
    });
}

void MacDesktopSubPageHost::refresh()
{
    // Showing a page can push another at once (a page that opens its first item when shown):
    // that change is applied after this one, or the inner pass would frame the new page while
    // this pass still lays the older one's frame over it.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    const QScopedValueRollback<bool> refreshing(m_refreshing, true);
    do {
        m_refreshAgain = false;
        showTop();
    } while (m_refreshAgain);
}

void MacDesktopSubPageHost::showTop()
{
    connectBackAction();
    const MacDesktopSubPageEntry* top = MacDesktopSubPageController::instance().current();
    QWidget* view = top && !holdsInnerHost() ? top->view.data() : nullptr;
    if (view == m_shown && (view != nullptr) == (m_frame != nullptr))
        return;
    // The page shown before leaves its frame first: it lives on, hidden, while its entry is
    // below the top (a popped page is deleted by the controller). A page that another host has
    // taken meanwhile stays where it is.
    if (m_shown && m_frame && m_frame->isAncestorOf(m_shown)) {
        m_shown->hide();
        m_shown->setParent(this);
    }
    if (m_frame) {
        m_frame->hide();
        m_frame->deleteLater();
        m_frame = nullptr;
    }
    m_shown = view;
    // The content under a page is hidden with it: covered as it is, its cards would still cast
    // their shadows past the page's edge into the content area's margin.
    if (m_child)
        m_child->setVisible(!view);
    if (!view)
        return;
    const bool recordPage = isMacDesktopRecordPageOpen();
    auto* frame = new SubPageFrame(themeColor(recordPage), this);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    auto* scope = new MacEmbeddedSubPageScope(
        [](std::optional<QVariant> result) { MacDesktopSubPageController::instance().pop(std::move(result)); }, frame);
    auto* scopeLayout = new QVBoxLayout(scope);
    scopeLayout->setContentsMargins(0, 0, 0, 0);
    scopeLayout->addWidget(view);
    frameLayout->addWidget(scope);
    view->show();
    frame->setGeometry(rect());
    frame->show();
    frame->raise();
    m_frame = frame;
}

void MacDesktopSubPageHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
    if (m_frame)
        m_frame->setGeometry(rect());
}

void MacDesktopSubPageHost::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    connectBackAction();
}
