#pragma once

#include "platform/w_analytics_sink.h"
#include "platform/w_compositor.h"
#include "platform/w_contact_picker.h"
#include "platform/w_gallery_saver.h"
#include "platform/w_mail_composer.h"
#include "platform/w_media_picker.h"
#include "platform/w_orientation.h"
#include "platform/w_print_panel.h"
#include "platform/w_review_service.h"
#include "platform/w_share_sheet.h"
#include "platform/w_system_feedback.h"
#include "platform/w_url_launcher.h"

#include <memory>

// The platform services in force. Each starts as this machine's stand-in; tests put fakes in
// their place and `reset` brings the stand-ins back. Callers keep the pointer for as long as they
// use the service, so a replacement never pulls it from under a running call.
class WPlatformServices {
public:
    static std::shared_ptr<WShareSheet> shareSheet();
    static std::shared_ptr<WMailComposer> mailComposer();
    static std::shared_ptr<WUrlLauncher> urlLauncher();
    static std::shared_ptr<WMediaPicker> mediaPicker();
    static std::shared_ptr<WGallerySaver> gallerySaver();
    static std::shared_ptr<WReviewService> reviewService();
    static std::shared_ptr<WHaptics> haptics();
    static std::shared_ptr<WAppSettingsPane> appSettings();
    static std::shared_ptr<WPrintPanel> printPanel();
    static std::shared_ptr<WOrientationService> orientation();
    static std::shared_ptr<WContactPicker> contactPicker();
    static std::shared_ptr<WCompositor> compositor();
    // Sends nothing until the app installs a collector.
    static std::shared_ptr<WAnalyticsSink> analyticsSink();

    static void setShareSheet(std::shared_ptr<WShareSheet> service);
    static void setMailComposer(std::shared_ptr<WMailComposer> service);
    static void setUrlLauncher(std::shared_ptr<WUrlLauncher> service);
    static void setMediaPicker(std::shared_ptr<WMediaPicker> service);
    static void setGallerySaver(std::shared_ptr<WGallerySaver> service);
    static void setReviewService(std::shared_ptr<WReviewService> service);
    static void setHaptics(std::shared_ptr<WHaptics> service);
    static void setAppSettings(std::shared_ptr<WAppSettingsPane> service);
    static void setPrintPanel(std::shared_ptr<WPrintPanel> service);
    static void setOrientation(std::shared_ptr<WOrientationService> service);
    static void setContactPicker(std::shared_ptr<WContactPicker> service);
    static void setCompositor(std::shared_ptr<WCompositor> service);
    static void setAnalyticsSink(std::shared_ptr<WAnalyticsSink> service);

    static void reset();
};
