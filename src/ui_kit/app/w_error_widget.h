#pragma once

#include <QWidget>

#include <functional>

class WText;

// Shown in place of a view that failed to build: a generic message on the page background
// and, where there is room (more than half the screen high) and a route to leave, a
// "go back" button. Nothing of the failure reaches the user.
class WErrorWidget : public QWidget {
    Q_OBJECT
public:
    explicit WErrorWidget(QWidget* parent = nullptr);

    // Builds a view; a view whose build throws becomes an error widget (the failure is logged
    // in development builds only).
    static QWidget* guard(const std::function<QWidget*()>& build);

    // Whether "go back" is offered at `height` when the navigator can pop.
    static bool offersGoBack(double height, bool canPop);

    WText* message() const { return m_message; }
    QWidget* goBackButton() const { return m_goBack; }
    bool showsGoBack() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateGoBack();

    WText* m_message = nullptr;
    QWidget* m_goBackArea = nullptr;
    QWidget* m_goBack = nullptr;
};
