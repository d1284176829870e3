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
class WAnimationSwitcher;

// A thin bar with fully rounded ends filled to a fraction over its track.
class WProgressBarView : public QWidget {
    Q_OBJECT
public:
    // The track in the bar's colour at 0.2.
    explicit WProgressBarView(QColor color, QWidget* parent = nullptr);
    WProgressBarView(QColor color, QColor trackColor, QWidget* parent = nullptr);
    void setValue(double fraction);
    double value() const { return m_value; }
    QColor color() const { return m_color; }
    QColor trackColor() const { return m_track; }
    QSize sizeHint() const override { return QSize(200, 4); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    QColor m_track;
    double m_value = 0;
};

// A fully rounded pill: outlined in its colour, or filled with its colour at 0.1 with the text
// at 0.8.
class WPillButton : public QPushButton {
    Q_OBJECT
public:
    enum class Style { outlined, filled };
    WPillButton(const QString& text, QColor color, QWidget* parent = nullptr, Style style = Style::outlined);
    QSize sizeHint() const override;
    QColor color() const { return m_color; }
    Style style() const { return m_style; }
    // Filled pills: padding around the text and the text's line height.
    void setMetrics(QMarginsF padding, double lineHeight);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    Style m_style;
    QMarginsF m_padding { 20, 7, 20, 7 };
    double m_lineHeight = 0;
};

struct WCustomLoadingOptions {
    std::optional<QString> title {};
    std::optional<QString> description {};
    bool showPercent = false;
    std::optional<int> cancelDelayMs {};
    std::optional<WStream<double>> percent {};
    std::function<void()> onCancel {};
    QColor color = Qt::black; // the indicator
    // The overlay style's text colour; without one, titles take the theme's and the cancel pill
    // takes `neutral1`.
    std::optional<QColor> textColor {};
    // The progress bar's track (else `neutral4`) and its padding above and below (else h14 above).
    std::optional<QColor> trackColor {};
    std::optional<double> progressPadding {};
};

// The content of a cancellable task overlay, top to bottom: the indicator, the title, the
// description, the progress bar (with showPercent and a stream) and a cancel pill that fades
// in once the cancel delay has passed. Empty texts take no space.
class WCustomLoading : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCancelFadeMs = 400;

    explicit WCustomLoading(WCustomLoadingOptions options, QWidget* parent = nullptr);
    ~WCustomLoading() override;

    QPushButton* cancelButton() const { return m_cancel; }
    WProgressBarView* progressBar() const { return m_progress; }
    WAnimationSwitcher* cancelArea() const { return m_cancelArea; }
    // Whether the cancel button is offered (it may still be fading in).
    bool isCancelOffered() const { return m_cancelOffered; }
    bool hasPendingCancelTimer() const { return m_cancelTimer.isActive(); }
    QColor cancelColor() const;
    static int maxContentWidth();

private:
    QWidget* cancelPill();
    void offerCancel();

    WCustomLoadingOptions m_options;
    WPillButton* m_cancel = nullptr;
    WAnimationSwitcher* m_cancelArea = nullptr;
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
// panel widens and the title and the description fade in; before that, the pending view when
// asked for.
class WLoadingWithDetails : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSwitchMs = 300;
    static constexpr double kWideWidth = 220; // design units

    explicit WLoadingWithDetails(WLoadingWithDetailsOptions options, QWidget* parent = nullptr);
    ~WLoadingWithDetails() override;

    bool detailsShown() const { return m_detailsShown; }
    // The panel's width limit now: `size`, or at least 220w once details or pending show.
    int panelWidth() const;

private:
    void showDetails();
    QWidget* buildDetails();
    QString switchKey() const;
    void relayout();

    WLoadingWithDetailsOptions m_options;
    QWidget* m_spacer = nullptr;
    WAnimationSwitcher* m_switcher = nullptr;
    WUiTimer m_timer;
    bool m_detailsShown = false;
};
