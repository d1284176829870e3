/*
 * Builds the window's layers from the inside out. Each one takes the layer before it, so the order
 * is fixed. The observer is static, so its address stays valid after the function returns.
 */
#include "shell/navigation/mac_desktop_root.h"

#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator.h"
#include "shell/navigation/mac_desktop_sub_page_host.h"
#include "shell/navigation/w_navigator_observer.h"

MacDesktopRoot buildMacDesktopRoot(QWidget* content)
{
    static WNavigatorObserver observer;
    MacDesktopRoot layers;
    layers.subPages = new MacDesktopSubPageHost(content);
    layers.navigator = new WNavigator(layers.subPages, { &observer });
    layers.root = WLoadingUtils::init()(layers.navigator);
    WNavigator::setRootNavigator(layers.navigator);
    return layers;
}
