/*
 * Draws the slides of a new image post without an image library: pixel rows are computed,
 * compressed by Qt and wrapped into PNG chunks by hand. Each picture goes into the store's objects
 * under a key made of post id and slide number, and the payload gets the matching address. The
 * post must have its id by then, since nothing is made without one.
 */
#include "stand_in_post_images.h"

#include <QtEndian>

#include <algorithm>
#include <array>

namespace testserver {

namespace {

quint32 postImagesCrc(const QByteArray& bytes)
{
    // The table is built once, on the first call. It belongs to the reflected CRC-32 that PNG
    // uses, which starts from all ones and is inverted at the end.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> values {};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            values[n] = c;
        }
        return values;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray postImagesBigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

void postImagesChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    // The checksum covers the four type letters and the data but not the length in front, as PNG
    // requires.
    const QByteArray typed = QByteArray(type, 4) + data;
    png += postImagesBigEndian(quint32(data.size())) + typed + postImagesBigEndian(postImagesCrc(typed));
}

} // namespace

QByteArray standInSlidePng(int width, int height, int index)
{
    // Rows of RGB pixels, each after its filter byte (0: none).
    QByteArray raw;
    raw.reserve(qsizetype(height) * (1 + qsizetype(width) * 3));
    // Slides 0 to 3 get the tints 0, 53, 106 and 159; slide 4 wraps round to 52.
    const int tint = (index * 53) % 160;
    for (int y = 0; y < height; ++y) {
        raw.append('\0');
        for (int x = 0; x < width; ++x) {
            // The lighter squares are 48 pixels wide and high. Pixel (50, 10) lies in column 1 and
            // row 0, an odd sum, so it gets no lift.
            const bool stripe = (x / 48 + y / 48) % 2 == 0;
            const int lift = stripe ? 30 : 0;
            raw.append(char(std::min(255, 40 + 150 * x / std::max(1, width) + lift)));
            raw.append(char(std::min(255, 60 + tint + lift)));
            raw.append(char(std::min(255, 210 - 120 * y / std::max(1, height) + lift)));
        }
    }
    QByteArray header = postImagesBigEndian(quint32(width)) + postImagesBigEndian(quint32(height));
    header += QByteArray("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter set, not interlaced
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    postImagesChunk(png, "IHDR", header);
    // qCompress gives the zlib stream a PNG holds, after four bytes of length.
    postImagesChunk(png, "IDAT", qCompress(raw).mid(4));
    postImagesChunk(png, "IEND", QByteArray());
    return png;
}

void standInMakePostImages(StandInStore& store, Json& post)
{
    Json payload = post.value("payload", Json::object());
    if (!payload.is_object())
        payload = Json::object();
    const std::optional<qint64> type = integerOf(post.value("type", Json()));
    const std::optional<qint64> payloadType = integerOf(payload.value("type", Json()));
    const bool image = type == 4 || (type == 1 && payloadType == 4);
    const Json images = payload.value("images", Json::array());
    const std::optional<qint64> id = integerOf(post.value("id", Json()));
    if (!image || !id || (images.is_array() && !images.empty()))
        return;
    const Json data = post.value("data", Json::object());
    const Json config = payload.value("config", Json::object());
    const QString orientation = textOf(config.is_object() ? config.value("orientation", Json()) : Json());
    int width = 1280;
    int height = 720;
    if (orientation == QLatin1String("vertical"))
        std::swap(width, height);
    else if (orientation == QLatin1String("square"))
        width = height = 1080;
    const qint64 asked = data.is_object() ? integerOf(data.value("count", Json())).value_or(1) : 1;
    // A count of 25 makes 10 pictures; 0, a negative or a missing count makes 1.
    const int count = int(std::clamp<qint64>(asked, 1, 10));
    Json made = Json::array();
    for (int i = 0; i < count; ++i) {
        const QString key = QStringLiteral("posts/%1/slide_%2.png").arg(*id).arg(i + 1);
        store.objects[key]
            = { standInSlidePng(width, height, i), "image/png", QStringLiteral("slide_%1.png").arg(i + 1) };
        made.push_back((store.uploadUrlBase + key).toStdString());
    }
    payload["images"] = made;
    // payload is a copy, so the new addresses reach the post only by putting it back.
    post["payload"] = payload;
}

} // namespace testserver
