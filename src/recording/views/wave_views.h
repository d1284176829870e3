#pragma once

#include "kit/theme/w_color.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QVariantAnimation;
class WWaveformSubscription;
struct WWaveformProgress;

// The arithmetic of the waveform views, apart from drawing.
namespace WaveMath {
// Bars that fit `availableWidth`: one per 2 units (`unit` pixels a unit), plus one.
int sampleCount(double availableWidth, double unit = 1);
// Averages `values` into `count` windows; fewer values than windows are padded with zeros.
QList<int> averagePooling(const QList<int>& values, int count);
// Each value scaled into 0..1 between the smallest and the largest; all equal gives 0.5.
QList<double> normalize(const QList<int>& values);
// The three labels under the waveform: start, middle and end of `maxMs`.
QStringList timeLabels(qint64 maxMs);
} // namespace WaveMath

// A short row of bars, each animating to its new height over total / count milliseconds.
class Wave : public QWidget {
    Q_OBJECT
public:
    // `heights` in vertical design units; a bar without a colour takes the accent at 10 %.
    Wave(QList<double> heights, QList<WColor> colors, int totalMs = 1000, QWidget* parent = nullptr);
    ~Wave() override;

    void setBars(QList<double> heights, QList<WColor> colors);
    int animationMs() const;
    const QList<double>& targetHeights() const { return m_target; }
    // The colour bar `index` is drawn in.
    WColor colorAt(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> m_from;
    QList<double> m_target;
    QList<double> m_shown;
    QList<WColor> m_colors;
    int m_totalMs;
    std::vector<QVariantAnimation*> m_animations;
};

// Two handles over 0..max in steps of 1 ms, with the value shown above the handle being dragged.
class WRangeSlider : public QWidget {
    Q_OBJECT
public:
    enum Handle { start = 0, end = 1 };
    explicit WRangeSlider(QWidget* parent = nullptr);

    void setRange(double max, std::pair<double, double> values);
    std::pair<double, double> values() const { return m_values; }
    double maximum() const { return m_max; }
    // Moves a handle as a drag does (snapped to whole milliseconds, kept in order).
    void moveHandle(Handle handle, double value);
    // Ends the drag: the range callback gets the final pair.
    void endDrag();
    std::optional<Handle> dragging() const { return m_dragging; }
    // The text of the drag tooltip, none while nothing is dragged.
    std::optional<QString> tooltipText() const;
    // Horizontal pixel of a value.
    double xOf(double value) const;

    std::function<void(std::pair<double, double>)> onChanged;
    std::function<void(std::pair<double, double>)> onChangeEnd;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double valueAt(double x) const;
    double handleWidth() const;

    double m_max = 0;
    std::pair<double, double> m_values { 0, 0 };
    std::optional<Handle> m_dragging;
};

// The waveform of a whole audio file with a range picked by two handles; the range reaches
// `onRange` in milliseconds after every layout and at the end of every drag.
class WWaveForm : public QWidget {
    Q_OBJECT
public:
    WWaveForm(std::optional<QString> audioPath, double durationMs,
        std::function<void(std::pair<double, double>)> onRange, QWidget* parent = nullptr);
    ~WWaveForm() override;

    bool isLoading() const { return m_loading; }
    const QList<double>& bars() const { return m_bars; }
    std::pair<double, double> values() const { return m_values; }
    double maximum() const { return m_max; }
    qint64 durationMs() const { return m_durationMs; }
    int samples() const;
    QStringList labels() const { return WaveMath::timeLabels(qint64(m_max)); }
    WRangeSlider* slider() const { return m_slider; }
    const QString& outputPath() const { return m_outputPath; }

    // One record of the extractor (public for tests that feed the view directly).
    void handleProgress(const WWaveformProgress& record);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void afterLayout();
    double barAreaHeight() const;

    std::optional<QString> m_audioPath;
    std::function<void(std::pair<double, double>)> m_onRange;
    bool m_loading = true;
    qint64 m_durationMs = 0;
    std::pair<double, double> m_values;
    double m_max = 0;
    double m_availableWidth = 0;
    QString m_outputPath;
    std::unique_ptr<WWaveformSubscription> m_subscription;
    QList<double> m_bars;
    WRangeSlider* m_slider = nullptr;
};
