#pragma once

#include "kit/theme/w_color.h"

#include <QRectF>
#include <QWidget>

class WSvgPicture;

// The strip a slide or infographic shows under its picture while its watermark option is on: the
// product logo in white at the right end of a black strip. It changes no pixels of the picture;
// its width is the caller's.
class ImageWatermark : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kLogo = "svgs/common/icon_logo.svg";

    // The strip's look in scaled units: k is 1.5 in the tablet layout, else 1.
    struct Look {
        double k = 1;
        double logoHeight = 5; // 5 k
        double horizontalPadding = 6; // 6 k, left and right
        double verticalPadding = 3; // 3 k, above and below
        WColor background { 0xFF000000 };
        WColor logoColor { 0xFFFFFFFF };

        static Look resolve();
    };

    explicit ImageWatermark(QWidget* parent = nullptr);

    const Look& look() const { return m_look; }
    // The logo's box: at the right end, inside the padding, as tall as the logo.
    QRectF logoRect() const;
    const WSvgPicture* logo() const { return m_logo; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Look m_look;
    double m_logoAspect = 1;
    WSvgPicture* m_logo = nullptr;
};
