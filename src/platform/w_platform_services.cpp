/*
 * Keeps one shared slot per platform service and fills it on demand. A getter passes its slot to
 * ensure, which creates the default implementation if the slot is empty and returns the stored
 * object; a setter overwrites the slot, and reset empties them all. Defaults are therefore built
 * only when first asked for, and a replacement installed before that means the default is never
 * constructed.
 */
#include "platform/w_platform_services.h"

namespace {

// A null pointer means that nothing has been installed or created yet; it is a normal state that
// the getters resolve.
struct Services {
    std::shared_ptr<WShareSheet> shareSheet;
    std::shared_ptr<WMailComposer> mailComposer;
    std::shared_ptr<WUrlLauncher> urlLauncher;
    std::shared_ptr<WMediaPicker> mediaPicker;
    std::shared_ptr<WGallerySaver> gallerySaver;
    std::shared_ptr<WReviewService> reviewService;
    std::shared_ptr<WHaptics> haptics;
    std::shared_ptr<WAppSettingsPane> appSettings;
    std::shared_ptr<WPrintPanel> printPanel;
    std::shared_ptr<WOrientationService> orientation;
    std::shared_ptr<WContactPicker> contactPicker;
    std::shared_ptr<WCompositor> compositor;
    std::shared_ptr<WAnalyticsSink> analyticsSink;
};

// The static is constructed on the first call, so code that runs during the static initialisation
// of another source file still finds valid slots.
Services& services()
{
    static Services instance;
    return instance;
}

// Takes the slot by reference so that the new object is stored, not just returned: the first
// printPanel() creates a WPrintDialogPanel and the second returns that same object. Default must
// be constructible without arguments and convertible to Base.
template <typename Base, typename Default> std::shared_ptr<Base> ensure(std::shared_ptr<Base>& slot)
{
    if (!slot)
        slot = std::make_shared<Default>();
    return slot;
}

} // namespace

std::shared_ptr<WShareSheet> WPlatformServices::shareSheet()
{
    return ensure<WShareSheet, WInWindowShareSheet>(services().shareSheet);
}

std::shared_ptr<WMailComposer> WPlatformServices::mailComposer()
{
    return ensure<WMailComposer, WUnavailableMailComposer>(services().mailComposer);
}

std::shared_ptr<WUrlLauncher> WPlatformServices::urlLauncher()
{
    // Built without arguments, the launcher uses its own xdg-mime query to look for a mail
    // handler.
    return ensure<WUrlLauncher, WDesktopUrlLauncher>(services().urlLauncher);
}

std::shared_ptr<WMediaPicker> WPlatformServices::mediaPicker()
{
    return ensure<WMediaPicker, WFileDialogMediaPicker>(services().mediaPicker);
}

std::shared_ptr<WGallerySaver> WPlatformServices::gallerySaver()
{
    return ensure<WGallerySaver, WFolderGallerySaver>(services().gallerySaver);
}

std::shared_ptr<WReviewService> WPlatformServices::reviewService()
{
    return ensure<WReviewService, WUnavailableReviewService>(services().reviewService);
}

std::shared_ptr<WHaptics> WPlatformServices::haptics()
{
    // The base class doubles as the default here, because its virtual method has an empty body;
    // the settings pane below works the same way.
    return ensure<WHaptics, WHaptics>(services().haptics);
}

std::shared_ptr<WAppSettingsPane> WPlatformServices::appSettings()
{
    return ensure<WAppSettingsPane, WAppSettingsPane>(services().appSettings);
}

std::shared_ptr<WPrintPanel> WPlatformServices::printPanel()
{
    return ensure<WPrintPanel, WPrintDialogPanel>(services().printPanel);
}

std::shared_ptr<WOrientationService> WPlatformServices::orientation()
{
    // Callers can request orientations without checking the platform, since this default ignores
    // them.
    return ensure<WOrientationService, WFixedOrientation>(services().orientation);
}

std::shared_ptr<WContactPicker> WPlatformServices::contactPicker()
{
    return ensure<WContactPicker, WUnavailableContactPicker>(services().contactPicker);
}

std::shared_ptr<WCompositor> WPlatformServices::compositor()
{
    return ensure<WCompositor, WSystemCompositor>(services().compositor);
}

std::shared_ptr<WAnalyticsSink> WPlatformServices::analyticsSink()
{
    // Callers need no null check even when no collector is installed: the slot is filled with
    // WNoAnalyticsSink.
    return ensure<WAnalyticsSink, WNoAnalyticsSink>(services().analyticsSink);
}

void WPlatformServices::setAnalyticsSink(std::shared_ptr<WAnalyticsSink> service)
{
    // Passing null is the way to restore a single default: the slot becomes empty and the next
    // getter call creates a new one. The other setters behave alike.
    services().analyticsSink = std::move(service);
}

void WPlatformServices::setShareSheet(std::shared_ptr<WShareSheet> service)
{
    services().shareSheet = std::move(service);
}

void WPlatformServices::setMailComposer(std::shared_ptr<WMailComposer> service)
{
    services().mailComposer = std::move(service);
}

void WPlatformServices::setUrlLauncher(std::shared_ptr<WUrlLauncher> service)
{
    services().urlLauncher = std::move(service);
}

void WPlatformServices::setMediaPicker(std::shared_ptr<WMediaPicker> service)
{
    // Only later getter calls see the new picker; a pointer fetched earlier still refers to the
    // old one.
    services().mediaPicker = std::move(service);
}

void WPlatformServices::setGallerySaver(std::shared_ptr<WGallerySaver> service)
{
    services().gallerySaver = std::move(service);
}

void WPlatformServices::setReviewService(std::shared_ptr<WReviewService> service)
{
    services().reviewService = std::move(service);
}

void WPlatformServices::setHaptics(std::shared_ptr<WHaptics> service)
{
    services().haptics = std::move(service);
}

void WPlatformServices::setAppSettings(std::shared_ptr<WAppSettingsPane> service)
{
    services().appSettings = std::move(service);
}

void WPlatformServices::setPrintPanel(std::shared_ptr<WPrintPanel> service)
{
    services().printPanel = std::move(service);
}

void WPlatformServices::setOrientation(std::shared_ptr<WOrientationService> service)
{
    services().orientation = std::move(service);
}

void WPlatformServices::setContactPicker(std::shared_ptr<WContactPicker> service)
{
    services().contactPicker = std::move(service);
}

void WPlatformServices::setCompositor(std::shared_ptr<WCompositor> service)
{
    services().compositor = std::move(service);
}

void WPlatformServices::reset()
{
    // Drops the slots' references only. Defaults come back as new objects on the next getter call,
    // so state held in an earlier default is not carried over.
    services() = Services {};
}
