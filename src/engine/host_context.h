#pragma once

// The contract between the executable and the application library it loads.

class QWidget;

namespace engine {
class BinaryMessenger;
}

// Raised whenever the layout or meaning of OstrelHostContext changes.
inline constexpr int kOstrelAbiVersion = 2;
inline constexpr const char* kOstrelAppEntrySymbol = "ostrel_app_entry";

struct OstrelHostContext {
    int abiVersion;
    engine::BinaryMessenger* messenger; // the library's end of the host channels
    QWidget* rootHost;                  // the widget the library builds its root view into
    // Called by the library once, when its first page is laid out with what it shows: the host
    // keeps its window hidden until then, so the first frame is the finished page.
    void (*rootReady)(QWidget* rootHost);
};

// Status codes the entry returns.
enum OstrelEntryStatus : int {
    kOstrelEntryOk = 0,
    kOstrelEntryAbiMismatch = 2,
    kOstrelEntryFailed = 3,
};

extern "C" {
using OstrelAppEntry = int (*)(const OstrelHostContext* context);
}
