#pragma once

#include "kit/async/w_stream.h"
#include "kit/theme/w_color.h"

#include <QList>
#include <QWidget>

#include <optional>

// A linear progress bar with fully rounded ends that never jumps: a rise is shown in steps of
// 0.02, one every 50 ms (on the kit's clock), and a falling estimate keeps the value last shown.
class ProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double kStep = 0.02;

    explicit ProgressBar(double value, std::optional<WColor> trackColor = std::nullopt,
        std::optional<WColor> barColor = std::nullopt, QWidget* parent = nullptr);
    ~ProgressBar() override;

    // A new input value: a rise is smoothed, a fall or the same value changes nothing.
    void setValue(double value);
    double value() const { return m_input; }
    // What is drawn: the last value the pacing let through, or the value the bar was made with.
    double shownValue() const { return m_shown.value_or(m_created); }

    // The values put into the pacing for a change from `from` to `to`: from, from + 0.02, ...,
    // each still below `to`; none unless it rises.
    static QList<double> stepsBetween(double from, double to);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_created;
    double m_input;
    std::optional<double> m_shown;
    std::optional<WColor> m_trackColor;
    std::optional<WColor> m_barColor;
    WStream<double> m_channel;
    WStream<double>::Subscription m_subscription;
};
