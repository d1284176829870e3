#pragma once

#include "data/models/call_model.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_timer.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include "shell/layout/page_layout.h"
#include "ui_kit/widgets/w_text.h"

// "+1" and the service number of a call for display, with the US flag: "🇺🇸+1 4155550100".
namespace CallModelExtension {
QString friendlyVirtualNumber(const CallModel& call);
}

// The calling page: offers to dial the call's service number, follows the call's status and,
// once the call is over, opens the notebook the server made of it.
class CallPage : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kStatusIntervalMs = 3000;
    static constexpr qint64 kNotebookIntervalMs = 2000;
    static constexpr qint64 kLongPressMs = 500;

    explicit CallPage(CallModel call, QWidget* parent = nullptr);
    ~CallPage() override;

    // The status line of a call status: "Call completed…" (3), "Recording in progress..." with the
    // exclamation mark (2 and 4), else the forwarding text.
    static QString statusText(std::optional<qint64> status);
    static bool showsStatusIcon(std::optional<qint64> status);

    const CallModel& call() const { return m_call; }
    bool isStatusPolling() const { return m_statusTimer.isActive(); }
    bool isNotebookPolling() const { return m_notebookTimer.isActive(); }
    PageLayout* pageLayout() const { return m_layout; }
    QWidget* titleBlock() const { return m_titleBlock; }
    WText* numberText() const { return m_number; }
    WText* statusLine() const { return m_status; }
    QWidget* statusIcon() const { return m_statusIcon; }

    QCoro::Task<void> showCallSheet();
    // Copies the service number.
    void handleLongPress();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> tryToInvokeCall();
    QCoro::Task<void> statusTick(int tick);
    QCoro::Task<void> notebookTick();
    void startNotebookTimer();
    void openNotebook(const NotebookModel& notebook);
    void close();
    void refreshView();

    CallModel m_call;
    WTimer m_statusTimer;
    WTimer m_notebookTimer;
    WUiTimer m_longPress;
    bool m_longPressed = false;
    bool m_closing = false;
    QPointer<PageLayout> m_layout;
    QWidget* m_titleBlock = nullptr;
    WText* m_number = nullptr;
    WText* m_status = nullptr;
    QWidget* m_statusIcon = nullptr;
};
