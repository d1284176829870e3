#pragma once

#include "kit/theme/w_color.h"

#include <QWidget>

#include <optional>

class QPainter;

// How a picture fills its box; every fit keeps the picture centred.
enum class WBoxFit { contain, cover, fill, fitWidth, fitHeight, none };

// Registers the kit's icon and asset resources; safe to call often.
void initUiKitResources();
// Where an asset name (as the views name them, "svgs/common/upload.svg") lives in the resources.
QString wAssetPath(const QString& name);
// The rectangle of a picture of `natural` size fitted into `box`, centred.
QRectF wFitRect(const QSizeF& natural, const QRectF& box, WBoxFit fit);
// Paints the SVG file at `path` into `target` as the picture views do: with a colour, tinted
// (source-in) through the kit's cache of tinted pictures. For views that draw glyphs themselves.
void wPaintSvg(QPainter& painter, const QString& path, const QRectF& target, const std::optional<WColor>& color,
    qreal devicePixelRatio);

// An SVG file drawn at a size with a fit; with a colour, every painted pixel takes that colour
// (source-in), so one glyph serves any theme. A file that cannot be read draws nothing.
class WSvgPicture : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString path; // a resource (":/...") or file path
        std::optional<double> width {};
        std::optional<double> height {};
        WBoxFit fit = WBoxFit::contain;
        std::optional<WColor> color {};
    };
    explicit WSvgPicture(Params params, QWidget* parent = nullptr);

    const Params& params() const { return m_params; }
    bool isValid() const { return m_valid; }
    void setColor(std::optional<WColor> color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Params m_params;
    QSizeF m_natural;
    bool m_valid = false;
};

// A system-symbol glyph ("trash", "star.slash", "square.and.arrow.up"). Without its own size or
// colour it takes the icon style of the nearest view above it that sets one.
class WIcon : public WSvgPicture {
    Q_OBJECT
public:
    explicit WIcon(const QString& symbol, std::optional<double> size = std::nullopt,
        std::optional<WColor> color = std::nullopt, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    // The resource of a symbol; empty when the kit has no glyph for it.
    static QString pathOf(const QString& symbol);
    static bool exists(const QString& symbol);

    // The size and colour drawn with, after the icon style in force.
    double effectiveSize() const;
    std::optional<WColor> effectiveColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    QString m_symbol;
    std::optional<double> m_size;
    std::optional<WColor> m_color;
};

// The icon style inside `host`: icons below it that set no size or colour take these.
struct WIconStyle {
    std::optional<double> size {};
    std::optional<WColor> color {};
    static QWidget* apply(QWidget* host, WIconStyle style);
    // The style in force at `widget`, merged from the nearest views that set each value.
    static WIconStyle of(const QWidget* widget);
};
