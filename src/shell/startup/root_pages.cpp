/*
 * Chooses, builds and swaps the one page that fills the root. build picks home or sign-in from the
 * stored login id and records root and page in a process-wide slot. showHome and showLogin share
 * one path that closes what lies above, builds the replacement and updates that slot. Factories
 * have to be registered before a page is built, or an empty placeholder takes its place.
 */
#include "shell/startup/root_pages.h"

#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_exception.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"

#include <QLayout>
#include <QPointer>

namespace {

RootPages::HomeFactory& homeFactory()
{
    static RootPages::HomeFactory factory;
    return factory;
}

RootPages::Factory& loginFactory()
{
    static RootPages::Factory factory;
    return factory;
}

// Neither widget is owned here; the QPointers turn null when one is deleted elsewhere.
struct RootSlot {
    QPointer<QWidget> host;
    QPointer<QWidget> page;
};

RootSlot& rootSlot()
{
    static RootSlot slot;
    return slot;
}

QWidget* pendingPage(QWidget* parent, bool home)
{
    auto* page = new QWidget(parent);
    page->setObjectName(home ? QStringLiteral("HomePagePending") : QStringLiteral("LoginPagePending"));
    return page;
}

QWidget* buildPage(QWidget* parent, bool home, bool isNewUser)
{
    QWidget* page = nullptr;
    if (home && homeFactory())
        page = homeFactory()(parent, isNewUser);
    else if (!home && loginFactory())
        page = loginFactory()(parent);
    // A factory that returns null is treated like a missing one, so callers always get a widget.
    return page ? page : pendingPage(parent, home);
}

void closeEverythingAbove(QWidget* context)
{
    MacDesktopSubPageController& subPages = MacDesktopSubPageController::instance();
    while (subPages.hasSubPage())
        subPages.pop();
    try {
        WNavigatorUtils::offUntilFirst(context);
    } catch (const WException&) {
        // No navigator (a root without the desktop layers): nothing is open above the page.
    }
}

void swapRootPage(QWidget* context, bool home, bool isNewUser)
{
    closeEverythingAbove(context);
    RootSlot& slot = rootSlot();
    if (!slot.host)
        return;
    QWidget* host = slot.host;
    QWidget* previous = slot.page;
    QWidget* next = buildPage(host, home, isNewUser);
    slot.page = next;
    if (previous && host->layout() && host->layout()->indexOf(previous) >= 0) {
        // replaceWidget hands back the old layout item, which the caller must delete; the old page
        // itself survives this.
        delete host->layout()->replaceWidget(previous, next);
    } else if (host->layout()) {
        host->layout()->addWidget(next);
    } else {
        // Without a layout nothing else would give the new page its size.
        next->setGeometry(host->rect());
    }
    if (previous) {
        // Deletion waits for the event loop, so the old page is hidden now to keep it from showing
        // beside the new one.
        previous->hide();
        // The old page may be the caller still running its own code: it goes once control returns.
        previous->deleteLater();
    }
    // A child added to a parent that is already visible stays hidden until it is shown.
    next->show();
}

} // namespace

void RootPages::setHomeFactory(HomeFactory factory)
{
    homeFactory() = std::move(factory);
}
void RootPages::setLoginFactory(Factory factory) { loginFactory() = std::move(factory); }

// A missing key and an empty text both count as signed out.
bool RootPages::signedIn() { return !WStorageUtils::getString(QStringLiteral("login_id")).value_or(QString()).isEmpty(); }

QWidget* RootPages::build(QWidget* parent)
{
    QWidget* page = buildPage(parent, signedIn(), false);
    rootSlot() = RootSlot { parent, page };
    return page;
}

void RootPages::showHome(QWidget* context, bool isNewUser)
{
    swapRootPage(context, true, isNewUser);
}

void RootPages::showLogin(QWidget* context)
{
    swapRootPage(context, false, false);
}

QWidget* RootPages::current()
{
    return rootSlot().page;
}
