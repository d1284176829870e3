#pragma once

// Whether the screen composites its windows: only then do a window's translucent pixels blend
// with what lies beneath it. Without a compositing manager an X server shows them black, so a
// pop-up drawn with clear corners or a see-through fill turns into a black box.
class WCompositor {
public:
    virtual ~WCompositor() = default;
    virtual bool isActive() const = 0;
};

// This machine's answer. On X11 a compositing manager owns the selection "_NET_WM_CM_S<n>" of the
// screen it composites, asked afresh each time since one may start or stop while the app runs.
// Wayland always composites; the offscreen platform shows nothing and counts as composited.
class WSystemCompositor : public WCompositor {
public:
    bool isActive() const override;
};
