/*
 * Decodes, caches and draws pictures from assets, local files and the network. The WImage
 * constructor classifies the source once, then either settles at once (SVG, asset, file, cache
 * hit) or puts up a placeholder and starts a coroutine that ends in showPicture() or fail(). Both
 * outcomes replace the single content child through setContent(). Raster pictures share an
 * in-memory cache of decoded images; for cached remote ones an on-disk cache of the received bytes
 * stands behind it.
 */
#include "ui_kit/controls/w_image.h"

#include "kit/async/spawn.h"
#include "kit/net/w_http_client.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading.h"
#include "ui_kit/widgets/w_paint_color.h"

#include <QCache>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <qcoronetworkreply.h>

#include <cmath>

namespace {

// The on-disk cache of remote pictures, in the app's cache folder, keyed by the cache key.
QNetworkDiskCache& imageDiskCache()
{
    // The lambda runs once, on first use; the object sits behind a plain static pointer, so no
    // destructor runs for it at exit.
    static QNetworkDiskCache* cache = [] {
        auto* disk = new QNetworkDiskCache();
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
        QDir().mkpath(dir);
        disk->setCacheDirectory(dir);
        return disk;
    }();
    return *cache;
}

QUrl imageCacheUrl(const QString& key)
{
    // The disk cache is keyed by URL, so a free-form key is wrapped in one. Percent-encoding keeps
    // "/", "?" and "#" in the key from splitting it into path, query and fragment: "a/b?c" becomes
    // "a%2Fb%3Fc".
    return QUrl(QStringLiteral("wimage://cache/") + QString::fromLatin1(QUrl::toPercentEncoding(key)));
}

// Pictures already decoded, shared by every view that shows them: a library of cards builds the
// same covers and thumbnails over and over. Cost in KiB, about 48 MiB of pixels; GUI thread only.
QCache<QString, QImage>& decodedImages()
{
    static QCache<QString, QImage> cache(48 * 1024);
    return cache;
}

void rememberDecoded(const QString& key, const QImage& image)
{
    // The cache owns the heap copy, which shares its pixels with `image`. A 1000 x 1000 picture at
    // 4 bytes a pixel costs 4000000 / 1024 = 3906, so about twelve fit; the minimum of 1 makes
    // tiny pictures count too. QCache deletes an object dearer than its whole limit at once, so
    // callers go on using their own image.
    decodedImages().insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
}

QString networkMemoryKey(const QString& cacheKey)
{
    // The prefix keeps remote keys apart from the "file|" keys that decodeLocal() puts in the same
    // cache.
    return QStringLiteral("net|") + cacheKey;
}

// A local picture, decoded once per version of its file: a file written again at the same path
// (a new size or time) is read anew. Resources never change.
QImage decodeLocal(const QString& path)
{
    if (path.isEmpty())
        return {};
    QString key = QStringLiteral("file|") + path;
    // A leading ":" marks a Qt resource, whose key is the path alone, with no file lookup.
    if (!path.startsWith(QLatin1Char(':'))) {
        const QFileInfo info(path);
        if (!info.exists())
            return {};
        // A 2048-byte "/a.png" modified 5000 ms after the epoch gets "file|/a.png|2048|5000". The
        // arguments fill only the suffix, so a "%1" in the path is left alone. The entry of an
        // older version stays until it is evicted or the cache is cleared.
        key += QStringLiteral("|%1|%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    }
    if (const QImage* hit = decodedImages().object(key))
        return *hit;
    const QImage image(path);
    // A failed decode is not remembered, so the next view of the same path tries again.
    if (!image.isNull())
        rememberDecoded(key, image);
    return image;
}

// Looks in memory first, then on disk, and copies a disk hit into memory for the next view.
std::optional<QImage> imageCacheRead(const QString& key)
{
    if (const QImage* hit = decodedImages().object(networkMemoryKey(key)))
        return *hit;
    // The device returned by data() belongs to the caller, hence the unique_ptr; null means a
    // miss.
    std::unique_ptr<QIODevice> device(imageDiskCache().data(imageCacheUrl(key)));
    if (!device)
        return std::nullopt;
    QImage image = QImage::fromData(device->readAll());
    // Stored bytes that do not decode count as a miss, so the constructor goes on to download the
    // picture.
    if (image.isNull())
        return std::nullopt;
    rememberDecoded(networkMemoryKey(key), image);
    return image;
}

void imageCacheWrite(const QString& key, const QByteArray& bytes)
{
    QNetworkCacheMetaData meta;
    meta.setUrl(imageCacheUrl(key));
    meta.setSaveToDisk(true);
    QNetworkDiskCache& disk = imageDiskCache();
    // prepare() may refuse with null, and then nothing is stored. Otherwise the device stays the
    // cache's own, and insert() must get that same device to complete the entry.
    if (QIODevice* device = disk.prepare(meta)) {
        device->write(bytes);
        disk.insert(device);
    }
}

// Clips `painter` to `widget`'s box, rounded at `radius` when there is one.
void clipToBox(QPainter& painter, const QWidget* widget, std::optional<double> radius)
{
    if (!radius || *radius <= 0) {
        painter.setClipRect(widget->rect());
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(widget->rect()), *radius, *radius);
    painter.setClipPath(box);
}

// A raster picture drawn with a fit, optionally tinted source-in.
class WImageRaster : public QWidget {
public:
    WImageRaster(QImage image, WBoxFit fit, std::optional<WColor> color, std::optional<double> radius,
        QWidget* parent = nullptr)
        : QWidget(parent)
        , m_image(std::move(image))
        , m_fit(fit)
        , m_color(color)
        , m_radius(radius)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // Logical pixels: a 200 x 100 image with a device pixel ratio of 2 hints 100 x 50.
    QSize sizeHint() const override { return m_image.deviceIndependentSize().toSize(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        clipToBox(painter, this, m_radius);
        const QRectF target = wFitRect(m_image.deviceIndependentSize(), rect(), m_fit);
        if (!m_color) {
            painter.drawImage(target, m_image);
            return;
        }
        // Works on a copy, since m_image shares its pixels with the cache. Source-in keeps each
        // pixel's alpha and replaces its colour, which needs a format with alpha; a fully opaque
        // picture turns into a solid block of the tint.
        QImage tinted = m_image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&tinted);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), wPaintColor(*m_color));
        // Painting on the copy must end before the copy is itself drawn.
        p.end();
        painter.drawImage(target, tinted);
    }

private:
    QImage m_image;
    WBoxFit m_fit;
    std::optional<WColor> m_color;
    std::optional<double> m_radius;
};

// Asks for the placeholder colour at each paint, so a repaint after a theme change picks up the
// new grey.
class WImageGreyBox : public QWidget {
public:
    explicit WImageGreyBox(std::optional<double> radius, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_radius(radius)
    { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        clipToBox(painter, this, m_radius);
        painter.fillRect(rect(), wPaintColor(WImage::placeholderColor()));
    }

private:
    std::optional<double> m_radius;
};

} // namespace

// The first match wins, and matching is case-sensitive. A source that begins with "http" and ends
// in "svg" is therefore an svg, while "a.SVG" is a file. "https" passes the remote test as well.
WImageKind WImage::kindOf(const QString& source, bool cached)
{
    if (source.size() >= 3 && source.endsWith(QLatin1String("svg")))
        return WImageKind::svg;
    const bool remote = source.startsWith(QLatin1String("http"));
    if (remote && cached)
        return WImageKind::cachedNetwork;
    if (source.startsWith(QLatin1String("images/")))
        return WImageKind::asset;
    if (remote)
        return WImageKind::network;
    return WImageKind::file;
}

WColor WImage::placeholderColor()
{
    return theming<WColor>(0xFFEEEEEE, 0xFF2C2C2E);
}

void wClearImageCache()
{
    // Views already on screen keep their own QImage and are not affected; a download still running
    // can fill both caches again afterwards.
    imageDiskCache().clear();
    decodedImages().clear();
}

// m_kind is computed from m_params, so m_params must stay declared before it in the class.
WImage::WImage(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_kind(kindOf(m_params.source, m_params.cached))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (const auto w = resolvedWidth())
        setFixedWidth(std::max(0, int(std::lround(*w))));
    if (const auto h = resolvedHeight())
        setFixedHeight(std::max(0, int(std::lround(*h))));
    const WBoxFit fit = m_params.fit.value_or(WBoxFit::contain);

    switch (m_kind) {
    case WImageKind::svg:
        // SVGs bypass showPicture(): picture() stays null, stateChanged is not emitted and the
        // radius is not applied.
        m_state = State::loaded;
        setContent(new WSvgPicture({ .path = wAssetPath(m_params.source),
            .width = resolvedWidth(),
            .height = resolvedHeight(),
            .fit = fit,
            .color = m_params.color }));
        return;
    case WImageKind::asset:
    case WImageKind::file: {
        const QString path = m_kind == WImageKind::asset ? wAssetPath(m_params.source) : m_params.source;
        const QImage image = decodeLocal(path);
        // Local decoding finishes inside the constructor, so stateChanged fires before a caller
        // can connect; read state() after construction instead.
        if (image.isNull())
            fail();
        else
            showPicture(image);
        return;
    }
    case WImageKind::cachedNetwork:
        if (const auto hit = imageCacheRead(m_params.cacheKey.value_or(m_params.source))) {
            showPicture(*hit);
            return;
        }
        // On a miss m_kind stays cachedNetwork, which tells startNetworkLoad() to store the
        // result.
        [[fallthrough]];
    case WImageKind::network:
        setContent(m_params.placeholder ? m_params.placeholder() : greyBox(true));
        startNetworkLoad();
        return;
    }
}

WImage::~WImage() = default;

WImage* WImage::fallbackImage() const
{
    return qobject_cast<WImage*>(m_content.data());
}

// Takes over `content`, normally a widget without a parent. The old view goes through
// deleteLater(), so it survives until control returns to the event loop.
void WImage::setContent(QWidget* content)
{
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        content->setParent(this);
        layout()->addWidget(content);
        // Changing the parent hides a widget, so it has to be shown explicitly when this view is
        // already visible.
        content->show();
    }
}

QWidget* WImage::greyBox(bool withSpinner) const
{
    auto* box = new WImageGreyBox(m_params.radius);
    if (withSpinner) {
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new WLoading(8_w, std::nullopt, true), 0, Qt::AlignCenter);
    }
    return box;
}

void WImage::showPicture(const QImage& image)
{
    // State, picture and content are all set before the signal, so a slot sees them in agreement.
    m_state = State::loaded;
    m_picture = image;
    setContent(new WImageRaster(image, m_params.fit.value_or(WBoxFit::contain), m_params.color, m_params.radius));
    emit stateChanged(m_state);
}

void WImage::fail()
{
    m_state = State::failed;
    if (m_params.fallbackUrl) {
        // The fallback gets no fallbackUrl of its own, which ends the chain after one step. This
        // view stays in State::failed even when the fallback loads; ask fallbackImage() for its
        // state.
        setContent(new WImage({ .source = *m_params.fallbackUrl,
            .cached = m_params.cached,
            .cacheKey = m_params.cacheKey,
            .placeholder = m_params.placeholder,
            .width = resolvedWidth(),
            .height = resolvedHeight(),
            .fit = m_params.fit,
            .radius = m_params.radius }));
    } else {
        setContent(greyBox(false));
    }
    emit stateChanged(m_state);
}

void WImage::startNetworkLoad()
{
    // The view may be deleted while the request runs, so the coroutine works on copies and touches
    // `self` only after checking it.
    QPointer<WImage> self = this;
    const QString source = m_params.source;
    const bool cache = m_kind == WImageKind::cachedNetwork;
    const QString key = m_params.cacheKey.value_or(source);
    spawn(
        [self, source, cache, key]() -> QCoro::Task<void> {
            QNetworkRequest request { QUrl(source) };
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
            // The unique_ptr frees the reply on each way out of the coroutine.
            std::unique_ptr<QNetworkReply> reply(WHttpClient::manager().get(request));
            co_await qCoro(reply.get()).waitForFinished();
            if (!self)
                co_return;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Without an HTTP response the status is 0. An error or a status outside 200 to 299
            // leaves the bytes empty, and empty bytes decode to a null image, so the one null
            // check below covers network, status and decoding failures.
            const QByteArray bytes
                = reply->error() == QNetworkReply::NoError && status / 100 == 2 ? reply->readAll() : QByteArray();
            const QImage image = QImage::fromData(bytes);
            if (image.isNull()) {
                self->fail();
                co_return;
            }
            // Stored only after a successful decode, so an error page does not end up in either
            // cache.
            if (cache) {
                imageCacheWrite(key, bytes);
                rememberDecoded(networkMemoryKey(key), image);
            }
            self->showPicture(image);
        },
        QStringLiteral("WImage.load"));
}
