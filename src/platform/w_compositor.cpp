/*
 * Finds out whether the screen is composited by asking the X server who owns the compositor
 * selection. isActive takes the connection from Qt and hands it to compositorSelectionOwned, which
 * names the selection after the screen number read from DISPLAY. Without a QGuiApplication or an
 * X11 connection the answer is true.
 */
#include "platform/w_compositor.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// The X screen the display name points at: ":1" and ":1.0" are screen 0, ":1.2" is screen 2.
int compositorScreenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.lastIndexOf('.');
    // In "a.b:0" the dot comes before the colon and belongs to the host name, so the screen is 0.
    if (colon < 0 || dot < colon)
        return 0;
    bool ok = false;
    const int number = display.mid(dot + 1).toInt(&ok);
    return ok && number >= 0 ? number : 0;
}

bool compositorSelectionOwned(xcb_connection_t* connection)
{
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(compositorScreenNumber());
    // The 0 lets the server create a missing atom, so an absent compositor shows as a selection
    // without an owner.
    const xcb_intern_atom_cookie_t atomCookie
        = xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData());
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace

bool WSystemCompositor::isActive() const
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return true;
    if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
        if (xcb_connection_t* connection = x11->connection())
            return compositorSelectionOwned(connection);
    }
    return true;
}
