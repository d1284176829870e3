#pragma once

#include "kit/async/w_stream.h"
#include "kit/ui/w_ui_clock.h"

#include <QColor>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

// A thin rounded bar filled to a fraction.
class WProgressBarView : public QWidget {
    Q_OBJECT
public:
    explicit WProgressBarView(QColor color, QWidget* parent = nullptr);
    void setValue(double fraction);
    double value() const { return m_value; }
    QSize sizeHint() const override { return QSize(200, 4); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    double m_value = 0;
};

// A pill-shaped outlined button.
class WPillButton : public QPushButton {
    Q_OBJECT
public:
    WPillButton(const QString& text, QColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

struct WCustomLoadingOptions {
    std::optional<QString> title {};
    std::optional<QString> description {};
    bool showPercent = false;
    std::optional<int> cancelDelayMs {};
    std::optional<WStream<double>> percent {};
    std::function<void()> onCancel {};
    QColor color = Qt::black; // the indicator
    QColor textColor = Qt::black;
    QColor progressColor = Qt::black;
};

// The content of a cancellable task overlay, top to bottom: the indicator, the title, the
// description, the progress bar (with showPercent and a stream) and a cancel button that
// appears once the cancel delay has passed.
class WCustomLoading : public QWidget {
    Q_OBJECT
public:
    explicit WCustomLoading(WCustomLoadingOptions options, QWidget* parent = nullptr);
    ~WCustomLoading() override;

    QPushButton* cancelButton() const { return m_cancel; }
    WProgressBarView* progressBar() const { return m_progress; }
    // Whether the cancel button is offered (it may not be painted yet).
    bool isCancelOffered() const { return m_cancelOffered; }
    static int maxContentWidth();

private:
    WCustomLoadingOptions m_options;
    QPushButton* m_cancel = nullptr;
    WProgressBarView* m_progress = nullptr;
    WStream<double>::Subscription m_subscription;
    WUiTimer m_cancelTimer;
    bool m_cancelOffered = false;
};

struct WLoadingWithDetailsOptions {
    // Without one, a fading circle of `size` in `color`.
    QWidget* indicator = nullptr;
    std::optional<QColor> color {};
    double size = 40;
    int detailsDelayMs = 7000;
    QString title {};
    QString description {};
    QWidget* pendingWidget = nullptr;
    bool showPending = false;
};

// The content of a long server-work overlay: the indicator, then after the details delay the
// title and the description; before that, the pending view when asked for.
class WLoadingWithDetails : public QWidget {
    Q_OBJECT
public:
    explicit WLoadingWithDetails(WLoadingWithDetailsOptions options, QWidget* parent = nullptr);

    bool detailsShown() const { return m_detailsShown; }

private:
    void showDetails();

    WLoadingWithDetailsOptions m_options;
    QVBoxLayout* m_column = nullptr;
    bool m_detailsShown = false;
};
