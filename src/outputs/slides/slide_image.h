#pragma once

#include "kit/ui/w_ui_clock.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class ExpandableWidget;
class ImageWatermark;
class WImage;

// One post picture at the post's ratio with the product watermark under it: the image, then the
// strip as wide as the layout says. The picture loads through a hidden WImage (network cache and
// all) and is drawn here from its full-size decoding, so the view draws the same hidden or shown.
class SlideImageView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultRatio = 16.0 / 9.0;

    struct Params {
        std::optional<double> ratio {};
        QString url {};
        std::optional<QString> cacheKey {};
        double width = 0;
        bool showWatermark = true;
    };

    // The image and watermark widths in a space `available` big: in a wide space (or the
    // tablet layout) the common ratios take the available height; others keep `imageWidth`.
    struct Widths {
        double image = 0;
        double watermark = 0;
        bool operator==(const Widths&) const = default;
    };
    static Widths widthsFor(double ratio, double imageWidth, const QSizeF& available, bool tablet);

    explicit SlideImageView(Params params, QWidget* parent = nullptr);

    double ratio() const { return m_params.ratio.value_or(kDefaultRatio); }
    double imageWidth() const { return m_imageWidth; }
    const Widths& widths() const { return m_widths; }
    WImage* image() const { return m_image; }
    ImageWatermark* watermark() const { return m_watermark; }
    // Reads the loaded picture's width into the image width (after a metrics change).
    void readImageWidth();
    // Lays the picture out for the space of its parent (its own without one) and takes the
    // size that needs: it may be hidden, when no resize event would come.
    void relayout();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    Params m_params;
    double m_imageWidth;
    Widths m_widths;
    WImage* m_image = nullptr;
    ImageWatermark* m_watermark = nullptr;
};

// A post picture, zoomable, with the product watermark under it. It can draw itself, with or
// without the watermark, to a PNG and hand it to the share sheet; a long press runs the share
// action when one is given.
class SlideImage : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCaptureRatio = 3.5;
    static constexpr double kLandscapeCaptureRatio = 5;
    static constexpr int kCaptureDelayMs = 200;
    static constexpr int kWatermarkBackMs = 500;
    static constexpr int kDeleteDelayMs = 3000;
    static constexpr int kLongPressMs = 500;

    SlideImage(std::optional<double> ratio, QString url, std::optional<QString> cacheKey = std::nullopt,
        std::function<void()> shareAction = {}, QWidget* parent = nullptr);

    // The visible copy (always with its watermark).
    SlideImageView* view() const { return m_view; }
    ExpandableWidget* zoom() const { return m_zoom; }
    // Whether the next capture carries the watermark.
    bool captureWatermark() const { return m_captureWatermark; }
    // What the shared PNG is called (no extension); the infographic label when not set.
    void setShareName(const QString& name) { m_shareName = name; }

    // The PNG of an unshown copy of the layout, drawn from the full-size picture, at `pixelRatio`.
    QByteArray capture(bool watermark, double pixelRatio) const;
    // Renders the image (without the watermark when asked) to a PNG in a folder of its own, hands
    // it to the share sheet and deletes it 3000 ms after the share ended. Errors are passed on.
    QCoro::Task<void> share(bool watermark = true);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<double> m_ratio;
    QString m_url;
    std::optional<QString> m_cacheKey;
    std::function<void()> m_shareAction;
    SlideImageView* m_view = nullptr;
    ExpandableWidget* m_zoom = nullptr;
    bool m_captureWatermark = true;
    QString m_shareName;
    WUiTimer m_longPress;
};
