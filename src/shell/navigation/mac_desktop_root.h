#pragma once

class QWidget;
class WNavigator;
class MacDesktopSubPageHost;

// The main window's layers, bottom to top: the content with the sub pages over it, the
// navigator's dialogs, sheets and popups, and the loading overlay with its toasts.
struct MacDesktopRoot {
    QWidget* root = nullptr; // the loading overlay's host: give it to the window
    WNavigator* navigator = nullptr;
    MacDesktopSubPageHost* subPages = nullptr;
};

// Builds the layers around `content`, watches the navigator's routes with the process-wide
// WNavigatorObserver and mounts the navigator under WKeys' navigator key. Kit pushes land on the
// sub-page stack, whose host is the navigator's content.
MacDesktopRoot buildMacDesktopRoot(QWidget* content);
