#include "export/image/w_water_mask_utils.h"

#include "data/config/config_provider_extension.h"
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
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// What the worker needs to lay the text out: values only, so no font object crosses threads.
struct WaterMaskText {
    QString text;
    QStringList families;
    int weight = 400;
};

QByteArray waterMaskDraw(const QByteArray& bytes, const WaterMaskText& text)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw WException(QStringLiteral("error"), WConstants::mSysError(),
            QStringLiteral("the picture cannot be read: ") + reader.errorString());
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const WWaterMaskUtils::Stamp stamp = WWaterMaskUtils::stampFor(image.size());
    QFont font;
    if (!text.families.isEmpty())
        font.setFamilies(text.families);
    font.setWeight(QFont::Weight(text.weight));
    font.setPixelSize(std::max(1, int(std::lround(stamp.fontSize))));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::white);
        const QFontMetricsF metrics(font, &image);
        const QSizeF textSize(metrics.horizontalAdvance(text.text), metrics.height());
        painter.drawText(WWaterMaskUtils::stampRect(image.size(), textSize), Qt::AlignLeft | Qt::AlignTop, text.text);
    }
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
    // The theme's semi-bold style, read here on the UI thread.
    const WTextStyle style = myTextTheme().semiBold;
    WaterMaskText text { stamp,
        WFontProvider::resolveFamilies(style.fontFamily.value_or(QString()), style.fontFamilyFallback),
        style.fontWeight.value_or(600) };
    using Outcome = std::pair<QByteArray, std::exception_ptr>;
    QFuture<Outcome> work = QtConcurrent::run([image, text]() -> Outcome {
        try {
            return { waterMaskDraw(image, text), nullptr };
        } catch (...) {
            return { QByteArray(), std::current_exception() };
        }
    });
    const Outcome outcome = co_await work;
    if (outcome.second)
        std::rethrow_exception(outcome.second);
    co_return outcome.first;
}
