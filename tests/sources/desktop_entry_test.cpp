// The Linux desktop entry offers Ostrel for the files it takes (shared-in media): every type of
// its image, audio, video and PDF tables, several files at once.
#include "sources/files/file_utils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMimeDatabase>

#include <algorithm>

TEST(DesktopEntry, OffersTheAppForEveryMediaTypeItTakes)
{
    QFile entry(qEnvironmentVariable("OSTREL_FIXTURES") + QStringLiteral("/../../assets/linux/ostrel.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly)) << entry.fileName().toStdString();
    QStringList declared;
    QString exec;
    for (const QByteArray& line : entry.readAll().split('\n')) {
        if (line.startsWith("MimeType="))
            declared = QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (line.startsWith("Exec="))
            exec = QString::fromUtf8(line.mid(5));
    }
    EXPECT_TRUE(exec.endsWith(QLatin1String(" %U"))) << exec.toStdString();
    const QMimeDatabase types;
    QStringList extensions = FileUtils::imageExtensions() + FileUtils::audioExtensions() + FileUtils::videoExtensions()
        + FileUtils::pdfExtensions();
    for (const QString& extension : extensions) {
        const QMimeType type = types.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
        // Raw PCM names no type of its own.
        if (type.isDefault())
            continue;
        const QStringList names = QStringList { type.name() } + type.aliases();
        const bool offered
            = std::any_of(names.begin(), names.end(), [&](const QString& name) { return declared.contains(name); });
        EXPECT_TRUE(offered) << extension.toStdString() << " (" << type.name().toStdString() << ")";
    }
    // Links of ours stay declared.
    EXPECT_TRUE(declared.contains(QStringLiteral("x-scheme-handler/pvnapp")));
}
