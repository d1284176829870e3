#pragma once

// Mixed into a page that may turn to landscape on a phone-sized device: while it is shown the
// device may rotate, and once it closes the app goes back to portrait only. With the tablet
// layout (always so on the desktop) neither step asks anything of the platform.
class AutoOrientationMixin {
public:
    // After the page's first frame, allows portrait and both landscapes.
    AutoOrientationMixin();
    // After the next frame, allows portrait only. Queued behind the opening request, so a page
    // opened and closed within one frame still ends in portrait.
    virtual ~AutoOrientationMixin();

    AutoOrientationMixin(const AutoOrientationMixin&) = delete;
    AutoOrientationMixin& operator=(const AutoOrientationMixin&) = delete;
};
