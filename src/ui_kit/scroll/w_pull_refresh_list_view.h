#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class WLoading;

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
// top shows a spinner once past 0.4 of the trigger distance and, past the trigger, runs
// `onRefresh` and keeps spinning until the controller ends the refresh. With `enablePullUp`
// the footer follows the list and reaching the end runs `onLoading`.
class WPullRefreshListView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTriggerDistance = 80;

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
    // The spinner shows once the pull passes 0.4 of the trigger distance, and while refreshing.
    bool indicatorVisible() const;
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

    Params m_params;
    QPointer<WRefreshController> m_controller;
    WPullRefreshFooter* m_footer = nullptr;
    WLoading* m_indicator = nullptr;
    double m_pull = 0;
    double m_dragY = 0;
    bool m_dragging = false;
};
