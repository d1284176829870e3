/*
 * Copies in chunks of up to 1 MiB, with one flag deciding at the end whether the target stays.
 */
#include "platform/w_file_copy.h"

#include <QFile>

bool WFileCopy::toNewFile(const QString& source, const QString& target, QFileDevice::Permissions permissions)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QFile out(target);
    // NewOnly refuses an existing target, and returning here keeps that file out of reach of the
    // remove() below.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions))
        return false;
    bool copied = true;
    while (copied && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        copied = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    copied = copied && in.error() == QFileDevice::NoError && out.flush();
    out.close();
    copied = copied && out.error() == QFileDevice::NoError;
    if (!copied)
        out.remove();
    return copied;
}
