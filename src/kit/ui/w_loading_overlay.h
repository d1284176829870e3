#pragma once

#include "kit/ui/w_ui_clock.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

// What the rest of the window does while the overlay is up: input passes through ("none"), is
// blocked ("clear"), or is blocked under a black veil at 50 % ("black").
enum class WLoadingMask { none, clear, black };

struct WLoadingStyle {
    QColor backgroundColor = QColor::fromRgba(0xFFE9E9E9);
    QColor indicatorColor = Qt::black;
    QColor progressColor = Qt::black;
    QColor textColor = Qt::black;
    // Builds the indicator view; without one, the kit's WLoading in the indicator colour.
    std::function<QWidget*(QWidget* parent)> indicator {};
    double radius = 8;
    int indicatorSize = 40;
};

struct WOverlayRequest {
    enum class Kind { loading, toast, success, error, custom };
    Kind kind = Kind::loading;
    std::optional<QString> text {};
    WLoadingMask mask = WLoadingMask::clear;
    bool dismissOnTap = false;
    // Timed messages close themselves after this long.
    std::optional<int> durationMs {};
    // Custom: the view shown in the overlay's box, given the indicator colour and size.
    std::function<QWidget*(QWidget* parent, QColor indicatorColor, int indicatorSize)> build {};
    // Called after a tap closed the overlay (not when anything else closes it).
    std::function<void()> onTapDismissed {};
};

class WLoadingOverlayHost;

// The one overlay of the application: at most one shown at a time, the last show wins and any
// dismiss closes whatever is shown. It draws in the most recently built overlay host.
class WLoadingOverlay {
public:
    static WLoadingOverlay& instance();

    void show(WOverlayRequest request);
    void dismiss();
    bool isShowing() const;

    const WLoadingStyle& style() const { return m_style; }
    void setStyle(WLoadingStyle style) { m_style = std::move(style); }

    // What is shown now (for tests and the kit's own checks).
    std::optional<WOverlayRequest> currentRequest() const;
    QWidget* panel() const;
    WLoadingOverlayHost* host() const { return m_host; }

private:
    friend class WLoadingOverlayHost;
    WLoadingOverlay() = default;

    WLoadingStyle m_style;
    QPointer<WLoadingOverlayHost> m_host;
    QPointer<QWidget> m_panel;
    std::optional<WOverlayRequest> m_request;
    quint64 m_generation = 0;
    WUiTimer m_timer;
};

// Wraps the application's root view and carries the overlay above it.
class WLoadingOverlayHost : public QWidget {
    Q_OBJECT
public:
    explicit WLoadingOverlayHost(QWidget* child, QWidget* parent = nullptr);
    ~WLoadingOverlayHost() override;

    QWidget* child() const { return m_child; }
    void placePanel();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> m_child;
};
