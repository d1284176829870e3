#pragma once

#include "chat/views/chat_group_v2.h"

#include <QMarginsF>
#include <QPointer>
#include <QWidget>

// The input bar at the bottom of the notebook chat sheet: the top view the sheet hands over (its
// quick prompts) above the chat input group, on the sheet's background.
class DpBottomV2 : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QMarginsF padding {};
        QWidget* topView = nullptr;
        ChatGroupV2::Params group {};
    };
    explicit DpBottomV2(Params params, QWidget* parent = nullptr);

    ChatGroupV2* group() const { return m_group; }
    QWidget* topView() const { return m_topView; }
    // Replaces the top view (nullptr: none).
    void setTopView(QWidget* view);
    // The panel's bottom padding: 12 units on the large-screen layout plus a safe area of at least 10.
    static double bottomPadding(bool tablet, double safeArea);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChatGroupV2* m_group = nullptr;
    QPointer<QWidget> m_topView;
    QMarginsF m_sidePadding;
    class QVBoxLayout* m_column = nullptr;
};
