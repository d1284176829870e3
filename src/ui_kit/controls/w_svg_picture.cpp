/*
 * Turns SVG files into pictures on screen, with a colour tint where one is asked for. A name is
 * first resolved to a resource or file path, the path is parsed into a renderer, and svgPaint
 * draws that renderer either straight to the painter or through a tinted image. Two process-wide
 * stores sit behind this path, one for parsed resource files and one for tinted images, and both
 * serve paths that start with a colon. Icons add a lookup up the widget tree at paint time, which
 * supplies a size or colour the icon was not given.
 */
#include "ui_kit/controls/w_svg_picture.h"

#include "ui_kit/widgets/w_paint_color.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerUiKitIcons()
{
    Q_INIT_RESOURCE(ui_kit_icons);
}

void initUiKitResources()
{
    // Resources linked in from a static library are not registered by themselves, so the entry
    // points here call this before opening a path. The flag makes repeated calls cheap.
    static std::once_flag once;
    std::call_once(once, registerUiKitIcons);
}

QString wAssetPath(const QString& name)
{
    initUiKitResources();
    // Resource and absolute paths pass through unchanged; "icons/trash.svg" becomes
    // ":/assets/icons/trash.svg".
    if (name.startsWith(QLatin1Char(':')) || name.startsWith(QLatin1Char('/')))
        return name;
    return QStringLiteral(":/assets/") + name;
}

// A 24x12 picture in a 48x48 box has sx 2 and sy 4: contain gives 48x24 with 12 free above and
// below, while cover gives 96x48 and runs 24 past each side. Nothing is clipped here.
QRectF wFitRect(const QSizeF& natural, const QRectF& box, WBoxFit fit)
{
    // An empty natural size would make the divisions below divide by zero, so the whole box is
    // used instead.
    if (natural.isEmpty() || box.isEmpty())
        return box;
    QSizeF size = natural;
    const double sx = box.width() / natural.width();
    const double sy = box.height() / natural.height();
    switch (fit) {
    case WBoxFit::contain:
        size = natural * std::min(sx, sy);
        break;
    case WBoxFit::cover:
        size = natural * std::max(sx, sy);
        break;
    case WBoxFit::fill:
        size = box.size();
        break;
    case WBoxFit::fitWidth:
        size = natural * sx;
        break;
    case WBoxFit::fitHeight:
        size = natural * sy;
        break;
    case WBoxFit::none:
        break;
    }
    return QRectF(
        box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height());
}

namespace {

// A parsed SVG file. The application's own files (resources, which never change) are read
// once per process, however many views draw them: a library of cards draws the same few glyphs
// over and over. Other files are read at each use, as they may change.
struct SvgDocument {
    // Shared, so the kept entry and the copies handed to callers use one parsed renderer.
    std::shared_ptr<QSvgRenderer> renderer;
    QSizeF natural;
    bool valid = false;
};

bool svgKept(const QString& path)
{
    return path.startsWith(QLatin1Char(':'));
}

SvgDocument svgDocument(const QString& path)
{
    // Lives as long as the process: no renderer outlives the application at exit.
    static auto* documents = new QHash<QString, SvgDocument>();
    if (svgKept(path)) {
        const auto found = documents->constFind(path);
        if (found != documents->constEnd())
            return *found;
    }
    SvgDocument document;
    document.renderer = std::make_shared<QSvgRenderer>(path);
    document.valid = document.renderer->isValid();
    document.natural = document.valid ? QSizeF(document.renderer->defaultSize()) : QSizeF();
    // A resource that failed to parse is kept too, with valid false, so it is not parsed again.
    if (svgKept(path))
        documents->insert(path, document);
    return document;
}

// Tinted pictures by file, size, scale and colour; cost in KiB.
QCache<QString, QImage>& tintedCache()
{
    // The limit is 4096 KiB. A 24x24 glyph at a pixel ratio of 2 takes 48 x 48 x 4 bytes, or 9
    // KiB, so about 455 of them fit before old ones are dropped.
    static QCache<QString, QImage> cache(4 * 1024);
    return cache;
}

// Draws the SVG into a transparent picture of the target's size, tints it source-in, and paints
// the picture, so the tint never touches what lies beneath. The picture is kept for the next
// draw of the same file at the same size and colour.
void svgPaint(
    QPainter& painter, const QString& path, const QRectF& target, const std::optional<WColor>& color, qreal dpr)
{
    const SvgDocument document = svgDocument(path);
    QSvgRenderer& renderer = *document.renderer;
    if (!color) {
        renderer.render(&painter, target);
        return;
    }
    // The position is left out, so one picture serves every place it is drawn. Seventeen digits
    // keep sizes that differ only slightly from sharing an entry.
    const QString key = QStringLiteral("%1|%2x%3|%4|%5")
                            .arg(path)
                            .arg(target.width(), 0, 'g', 17)
                            .arg(target.height(), 0, 'g', 17)
                            .arg(dpr, 0, 'g', 17)
                            .arg(wPaintColor(*color).rgba(), 8, 16);
    // The cache owns this image and may delete it on a later insert, so the pointer is used at
    // once and not held.
    if (const QImage* cached = svgKept(path) ? tintedCache().object(key) : nullptr) {
        painter.drawImage(target.topLeft(), *cached);
        return;
    }
    // Rounded up so the last partial pixel is not cut off: 10.5 units at a ratio of 1.5 is 15.75,
    // so 16 pixels. The minimum of 1 avoids a null image, which cannot be painted on.
    const QSize pixels(
        std::max(1, int(std::ceil(target.width() * dpr))), std::max(1, int(std::ceil(target.height() * dpr))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so the drawing below works in the target's units and not in pixels.
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(QPointF(0, 0), target.size()));
        // Source-in scales the fill by the alpha already there: empty pixels stay empty, and a
        // half-covered edge pixel gets the colour at half strength.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(0, 0), target.size()), wPaintColor(*color));
    }
    painter.drawImage(target.topLeft(), image);
    // Images under 1 KiB would divide down to a cost of 0 and escape the limit, hence the minimum
    // of 1. The cache takes ownership of the new QImage.
    if (svgKept(path))
        tintedCache().insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
}

} // namespace

void wPaintSvg(
    QPainter& painter, const QString& path, const QRectF& target, const std::optional<WColor>& color, qreal devicePixelRatio)
{
    initUiKitResources();
    svgPaint(painter, path, target, color, devicePixelRatio);
}

namespace {

constexpr char kIconStyleSize[] = "_w_icon_style_size";
constexpr char kIconStyleColor[] = "_w_icon_style_color";

} // namespace

WSvgPicture::WSvgPicture(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    initUiKitResources();
    setAttribute(Qt::WA_TranslucentBackground);
    const SvgDocument document = svgDocument(m_params.path);
    m_valid = document.valid;
    m_natural = document.natural;
    // A side left unset stays free for the layout, which then goes by sizeHint.
    if (m_params.width)
        setFixedWidth(std::max(0, int(std::lround(*m_params.width))));
    if (m_params.height)
        setFixedHeight(std::max(0, int(std::lround(*m_params.height))));
}

void WSvgPicture::setColor(std::optional<WColor> color)
{
    m_params.color = color;
    update();
}

QSize WSvgPicture::sizeHint() const
{
    // With one side given the hint is square, whatever the picture's own shape: a width of 20
    // alone gives 20x20. With neither, the natural size is used.
    const double w = m_params.width.value_or(m_params.height ? *m_params.height : m_natural.width());
    const double h = m_params.height.value_or(m_params.width ? *m_params.width : m_natural.height());
    return QSize(int(std::lround(w)), int(std::lround(h)));
}

void WSvgPicture::paintEvent(QPaintEvent*)
{
    if (!m_valid)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    svgPaint(painter, m_params.path, wFitRect(m_natural, rect(), m_params.fit), m_params.color, devicePixelRatioF());
}

// Stores the values as dynamic properties on the host. Unset values are skipped, so a second call
// can change one value and keep the other, but cannot clear either.
QWidget* WIconStyle::apply(QWidget* host, WIconStyle style)
{
    if (!host)
        return host;
    if (style.size)
        host->setProperty(kIconStyleSize, *style.size);
    if (style.color)
        host->setProperty(kIconStyleColor, QVariant::fromValue<quint32>(style.color->value()));
    return host;
}

WIconStyle WIconStyle::of(const QWidget* widget)
{
    WIconStyle style;
    // Starts at the widget itself and climbs until both values are found. If the parent sets size
    // 16 and the grandparent sets size 20 and red, the result is 16 and red.
    for (const QWidget* w = widget; w && (!style.size || !style.color); w = w->parentWidget()) {
        if (!style.size) {
            const QVariant size = w->property(kIconStyleSize);
            if (size.isValid())
                style.size = size.toDouble();
        }
        if (!style.color) {
            const QVariant color = w->property(kIconStyleColor);
            if (color.isValid())
                style.color = WColor(color.value<quint32>());
        }
    }
    return style;
}

QString WIcon::pathOf(const QString& symbol)
{
    if (symbol.isEmpty())
        return {};
    const QString path = wAssetPath(QStringLiteral("icons/") + symbol + QStringLiteral(".svg"));
    // An empty path gives an invalid document, so an icon with an unknown symbol draws nothing.
    return QFile::exists(path) ? path : QString();
}

bool WIcon::exists(const QString& symbol)
{
    return !pathOf(symbol).isEmpty();
}

WIcon::WIcon(const QString& symbol, std::optional<double> size, std::optional<WColor> color, QWidget* parent)
    : WSvgPicture({ .path = pathOf(symbol), .width = size, .height = size, .color = color }, parent)
    , m_symbol(symbol)
    , m_size(size)
    , m_color(color)
{ }

double WIcon::effectiveSize() const
{
    // The style is looked up only when needed: it reads a property of every view above.
    if (m_size)
        return *m_size;
    return WIconStyle::of(this).size.value_or(24);
}

std::optional<WColor> WIcon::effectiveColor() const
{
    return m_color ? m_color : WIconStyle::of(this).color;
}

QSize WIcon::sizeHint() const
{
    const int side = int(std::lround(effectiveSize()));
    return QSize(side, side);
}

void WIcon::paintEvent(QPaintEvent*)
{
    if (!isValid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Limited by the widget, so the glyph is not clipped: size 24 in a 20x30 widget gives side 20,
    // placed at (0, 5). The fit parameter plays no part here.
    const double side = std::min({ effectiveSize(), double(width()), double(height()) });
    const QRectF box(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    std::optional<WColor> color = effectiveColor();
    // With no colour from the icon or its ancestors, the palette's text colour is used, so an icon
    // is always tinted.
    if (!color)
        color = WColor(palette().color(QPalette::WindowText).rgba());
    svgPaint(painter, params().path, box, color, devicePixelRatioF());
}
