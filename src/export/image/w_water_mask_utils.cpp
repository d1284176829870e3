/*
 * Draws a short text handle onto a picture and hands the result back as PNG bytes. addWatermark
 * drives it: it first checks that a navigator is mounted and that handle() gives some text, then
 * decodes on a worker, stamps on the UI thread and encodes on a worker again. The pixels travel
 * between these steps as one QImage whose size never changes, and stampFor and stampRect work out
 * the text's size and place from that size and the measured text.
 */
#include "export/image/w_water_mask_utils.h"

#include "data/config/config_provider_extension.h"
#include "kit/async/off_thread.h"
#include "kit/theme/w_font_provider.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_constants.h"
#include "kit/w_exception.h"
#include "kit/w_keys.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

QImage waterMaskDecode(const QByteArray& bytes)
{
    QBuffer buffer;
    // The bytes have to be set before open, because QBuffer ignores setData while it is open.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw WException(QStringLiteral("error"), WConstants::mSysError(),
            QStringLiteral("the picture cannot be read: ") + reader.errorString());
    // QPainter cannot draw on every image format, indexed ones for example, so each picture is
    // brought to one format it can paint on, with alpha kept.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// On the UI thread: fonts, text layout and painting stay on the thread that owns the font cache.
void waterMaskStamp(QImage& image, const QString& text)
{
    const WTextStyle style = myTextTheme().semiBold;
    const WWaterMaskUtils::Stamp stamp = WWaterMaskUtils::stampFor(image.size());
    QFont font;
    const QStringList families
        = WFontProvider::resolveFamilies(style.fontFamily.value_or(QString()), style.fontFamilyFallback);
    if (!families.isEmpty())
        font.setFamilies(families);
    font.setWeight(QFont::Weight(style.fontWeight.value_or(600)));
    // setPixelSize takes whole pixels above zero, hence the rounding and the lower bound.
    font.setPixelSize(std::max(1, int(std::lround(stamp.fontSize))));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Measured with the image as paint device, so that width and height fit what the painter draws
    // into it.
    const QFontMetricsF metrics(font, &image);
    const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
    painter.drawText(WWaterMaskUtils::stampRect(image.size(), textSize), Qt::AlignLeft | Qt::AlignTop, text);
}

QByteArray waterMaskEncode(const QImage& image)
{
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG"))
        throw WException(QStringLiteral("error"), WConstants::mSysError(), QStringLiteral("PNG encoding failed"));
    return png;
}

} // namespace

WWaterMaskUtils::Stamp WWaterMaskUtils::stampFor(const QSize& size)
{
    const double shorter = std::min(size.width(), size.height());
    // The floors serve small pictures: 1920 by 1080 gives font 43.2 and margin 32.4, while 600 by
    // 400 gives 34 and 24.
    return { std::max(0.04 * shorter, 34.0), std::max(0.03 * shorter, 24.0) };
}

QRectF WWaterMaskUtils::stampRect(const QSize& size, const QSizeF& textSize)
{
    const double margin = stampFor(size).margin;
    return { size.width() - textSize.width() - margin, size.height() - textSize.height() - margin, textSize.width(),
        textSize.height() };
}

QString WWaterMaskUtils::handle()
{
    const QString website = ConfigProviderExtension::inForce().websiteUrl();
    if (!ConfigProviderExtension::isWebLink(website))
        return {};
    QString domain = QUrl(website).host();
    if (domain.startsWith(QLatin1String("www.")))
        domain.remove(0, 4);
    return QLatin1Char('@') + domain;
}

QCoro::Task<QByteArray> WWaterMaskUtils::addWatermark(QByteArray image)
{
    if (!WKeys::instance().navigatorKey.currentWidget())
        throw WException(QStringLiteral("error"), WConstants::mSysError(), QStringLiteral("no navigator is mounted"));
    const QString stamp = handle();
    if (stamp.isEmpty())
        throw WException(QStringLiteral("error"), WConstants::mSysError(), QStringLiteral("no handle to stamp"));
    // Decoding and encoding run off the UI thread; the stamp is drawn on it.
    // Named first: GCC 12 destroys a temporary of a co_await expression twice.
    QCoro::Task<QImage> decoding = wOffThread([image] { return waterMaskDecode(image); });
    QImage picture = co_await std::move(decoding);
    waterMaskStamp(picture, stamp);
    // The lambda holds its own QImage, so the worker does not reach into this coroutine's
    // variables.
    QCoro::Task<QByteArray> encoding = wOffThread([picture] { return waterMaskEncode(picture); });
    co_return co_await std::move(encoding);
}
