#include "outputs/slides/slide_png.h"

#include <QImage>
#include <QSysInfo>

#include <png.h>

#include <csetjmp>

namespace {

constexpr int kSlidePngLevel = 3;

void slidePngWrite(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

void slidePngFlush(png_structp) { }

// Only plain locals here: a libpng failure jumps back into this frame.
bool slidePngEncode(const QImage* straight, QByteArray* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, slidePngWrite, slidePngFlush);
    png_set_IHDR(png, info, png_uint_32(straight->width()), png_uint_32(straight->height()), 8,
        PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Choosing a filter per row (the default) costs more than all of the compression.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, kSlidePngLevel);
    png_write_info(png, info);
    // A pixel of ARGB32 is one 32-bit word: B, G, R, A in memory on little-endian machines.
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        png_set_bgr(png);
    else
        png_set_swap_alpha(png);
    for (int y = 0; y < straight->height(); ++y)
        png_write_row(png, straight->constScanLine(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

QByteArray slidePngFast(const QImage& image)
{
    if (image.isNull())
        return {};
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray bytes;
    bytes.reserve(qsizetype(straight.width()) * straight.height() / 8);
    if (!slidePngEncode(&straight, &bytes))
        return {};
    return bytes;
}
