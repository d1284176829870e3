#pragma once

#include "kit/theme/w_color.h"

#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

// A row of page dots; the current one in `activeColor`. When the dots do not fit, they scroll
// and the current dot is brought to the middle after every change.
class WUiAnimation;

class PaginationIndicators : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScrollMs = 220;

    struct Params {
        int count = 0;
        int currentIndex = 0;
        WColor color;
        WColor activeColor;
        std::optional<double> size {}; // 8 h
        std::optional<double> spacing {}; // 8 w
        std::function<void(int index)> onTap {};
    };
    explicit PaginationIndicators(Params params, QWidget* parent = nullptr);

    void setCurrentIndex(int index);
    void setCount(int count);
    double dotSize() const;
    double spacing() const;
    // Whether all dots fit in `width` as a centred row.
    bool fits(double width) const;
    QScrollArea* strip() const { return m_strip; }
    // The colour dot `index` shows now (invalid when there is no such dot).
    QColor dotColor(int index) const;
    // The strip's offset once the current dot is centred.
    double targetOffset() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void scrollToCurrent();

    Params m_params;
    QScrollArea* m_strip = nullptr;
    WUiAnimation* m_scroll = nullptr;
    double m_from = 0;
    double m_to = 0;
};
