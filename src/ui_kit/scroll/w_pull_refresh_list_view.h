#pragma once

#include "kit/ui/w_ui_clock.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QGraphicsOpacityEffect;
class WLoading;
class WUiAnimation;

// The pull-to-refresh state of a list, through which its owner ends a refresh or a load.
class WRefreshController : public QObject {
    Q_OBJECT
public:
    enum class RefreshState { idle, refreshing, completed, failed };
    enum class LoadState { idle, canLoading, loading, failed, noMore };

    explicit WRefreshController(QObject* parent = nullptr);

    RefreshState refreshState() const { return m_refresh; }
    LoadState loadState() const { return m_load; }
    bool isRefreshing() const { return m_refresh == RefreshState::refreshing; }

    void requestRefresh();
    void refreshCompleted();
    void refreshFailed();
    void requestLoading();
    void loadComplete();
    void loadFailed();
    void loadNoData();

signals:
    void refreshStateChanged(WRefreshController::RefreshState state);
    void loadStateChanged(WRefreshController::LoadState state);

private:
    void setRefresh(RefreshState state);
    void setLoad(LoadState state);

    RefreshState m_refresh = RefreshState::idle;
    LoadState m_load = LoadState::idle;
};

// The load-more footer: 60 h high, its content by the controller's load state.
class WPullRefreshFooter : public QWidget {
    Q_OBJECT
public:
    explicit WPullRefreshFooter(WRefreshController* controller, QWidget* parent = nullptr);
    // What shows: "idle" (spinner and "common.pull_up_load" at half opacity), "loading",
    // "failed" ("message.tmp_error" in system red) or "" for nothing.
    static QString contentKind(WRefreshController::LoadState state);
    QString shownKind() const { return m_kind; }

private:
    void rebuild();

    QPointer<WRefreshController> m_controller;
    QWidget* m_content = nullptr;
    QString m_kind;
};

// A list with pull-to-refresh: pulling past the top (wheel or drag) while the list is at its
// top drops the list down and shows a spinner once past 0.4 of the trigger distance; past the
// trigger it runs `onRefresh` and keeps spinning until the controller ends the refresh. With
// `enablePullUp` the footer follows the list and reaching the end runs `onLoading`.
// The drop header's three phases: released past the trigger, the list settles at the refresh
// height (kSnapMs); once the refresh ends the spinner fades (kHideMs); then, as after a short
// pull, the list slides back to rest (kReturnMs).
class WPullRefreshListView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTriggerDistance = 80;
    static constexpr double kRefreshHeight = 50;
    static constexpr int kSnapMs = 150;
    static constexpr int kHideMs = 100;
    static constexpr int kReturnMs = 300;
    // A wheel pull ends when no wheel event came for this long: X11 wheels and touchpads send
    // no end phase.
    static constexpr int kWheelIdleMs = 150;

    struct Params {
        WRefreshController* controller = nullptr;
        std::function<void()> onRefresh {};
        std::function<void()> onLoading {};
        QAbstractScrollArea* child = nullptr;
        // Wraps the child (a view around the scroll area) in place of it, when given.
        QWidget* childFrame = nullptr;
        bool enablePullDown = true;
        bool enablePullUp = false;
        std::optional<QColor> indicatorColor {};
    };
    explicit WPullRefreshListView(Params params, QWidget* parent = nullptr);

    // The pull so far, in pixels.
    double pullDistance() const { return m_pull; }
    // How far the list is dropped below its top, in pixels.
    double headerOffset() const { return m_offset; }
    // The spinner shows once the pull passes 0.4 of the trigger distance, while refreshing and
    // while it fades after the refresh.
    bool indicatorVisible() const;
    double indicatorOpacity() const;
    WPullRefreshFooter* footer() const { return m_footer; }
    WLoading* indicator() const { return m_indicator; }
    // Moves the pull by `dy` (positive pulls down) as a wheel or drag would; `released` ends it.
    void pull(double dy);
    void release();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool atTop() const;
    bool atEnd() const;
    void updateIndicator();
    void setOffset(double offset);
    void settleTo(double target, int durationMs);
    void onRefreshEnded();

    Params m_params;
    QPointer<WRefreshController> m_controller;
    WPullRefreshFooter* m_footer = nullptr;
    WLoading* m_indicator = nullptr;
    QGraphicsOpacityEffect* m_indicatorFade = nullptr;
    WUiAnimation* m_settle = nullptr;
    WUiAnimation* m_hide = nullptr;
    double m_settleFrom = 0;
    double m_settleTo = 0;
    double m_offset = 0;
    double m_pull = 0;
    WUiTimer m_wheelIdle;
    double m_dragY = 0;
    bool m_dragging = false;
};
