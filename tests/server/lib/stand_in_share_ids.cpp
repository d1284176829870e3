/*
 * Makes share ids from record ids and reads them back. Both directions rest on one split of an id
 * and its generator number into heads and tails. Reading picks the id digits out by position, then
 * builds the share id again and compares, which is what checks the random digits.
 */
#include "stand_in_share_ids.h"

#include <QStringList>

namespace testserver {

namespace {

// Lower-case hexadecimal, a minus sign in front of a negative value, left-padded to eight.
QString shareIdHex8(qint64 value)
{
    // Negating as unsigned keeps the smallest qint64 from overflowing.
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    QString text = QString::number(magnitude, 16);
    if (value < 0)
        text.prepend(QLatin1Char('-'));
    return text.rightJustified(8, QLatin1Char('0'));
}

// Heads have four characters; idTail takes the rest, so it grows beyond four for ids over eight
// digits.
struct ShareIdDigits {
    QString idHead, idTail, randomHead, randomTail;
};

ShareIdDigits shareIdDigits(qint64 id)
{
    // Only the low 32 bits seed the generator, and its arithmetic wraps at 32 bits: id 1 gives
    // 3c88596c.
    const quint32 seed = quint32(quint64(id));
    const QString idText = shareIdHex8(id);
    const QString randomText = shareIdHex8(qint64(quint32(1664525u * seed + 1013904223u)));
    return { idText.left(4), idText.mid(4), randomText.left(4), randomText.mid(4) };
}

std::optional<qint64> shareIdHex(const QString& digits)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, 16);
    return ok && value >= 0 ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

QString standInShareId(qint64 first, qint64 second)
{
    const ShareIdDigits a = shareIdDigits(first);
    const ShareIdDigits b = shareIdDigits(second);
    // Ids 1 and 2 give 3c880000-3ca1-0000-0001-596c0002bf79.
    const QString mixed
        = a.randomHead + a.idHead + b.randomHead + b.idHead + a.idTail + a.randomTail + b.idTail + b.randomTail;
    const QLatin1Char dash('-');
    return mixed.left(8) + dash + mixed.mid(8, 4) + dash + mixed.mid(12, 4) + dash + mixed.mid(16, 4) + dash
        + mixed.mid(20);
}

QString standInShareId2(qint64 id)
{
    const ShareIdDigits d = shareIdDigits(id);
    return d.randomHead + d.idHead + QLatin1Char('-') + d.idTail + d.randomTail;
}

std::optional<std::pair<qint64, qint64>> standInShareIds(const QString& shareId)
{
    QString digits = shareId;
    digits.remove(QLatin1Char('-'));
    // The fixed offsets below hold only when both ids have eight digits.
    if (digits.size() != 32)
        return std::nullopt;
    const std::optional<qint64> first = shareIdHex(digits.mid(4, 4) + digits.mid(16, 4));
    const std::optional<qint64> second = shareIdHex(digits.mid(12, 4) + digits.mid(24, 4));
    // The comparison also refuses upper-case digits and misplaced dashes.
    if (!first || !second || standInShareId(*first, *second) != shareId)
        return std::nullopt;
    return std::make_pair(*first, *second);
}

std::optional<qint64> standInShareId2Of(const QString& shareId)
{
    const QStringList parts = shareId.split(QLatin1Char('-'));
    if (parts.size() != 2 || parts[0].size() != 8 || parts[1].size() < 8)
        return std::nullopt;
    // The last four characters are the random tail: 3c880000-0001596c yields 0000 and 0001, so id
    // 1.
    const std::optional<qint64> id = shareIdHex(parts[0].mid(4) + parts[1].chopped(4));
    if (!id || standInShareId2(*id) != shareId)
        return std::nullopt;
    return id;
}

} // namespace testserver
