#pragma once

#include "data/rest_fixture.h"

#include "data/db/db_tables.h"
#include "kit/db/w_db.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_path_utils.h"
#include "platform/fake/w_fake_platform.h"
#include "platform/w_platform_services.h"
#include "recording/media/w_ffmpeg_runner.h"
#include "shell/services/services.h"
#include "support/task_outcome.h"

#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <memory>

namespace sourcestest {

using Json = nlohmann::ordered_json;
using testsupport::await;

// The stand-in server, a signed-in user, documents and temporary folders of the test's own, an
// open local database, the media picker's fake and the kit's manual clock.
class SourcesFixture : public resttest::RestFixture {
protected:
    void SetUp() override
    {
        resttest::RestFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(documents()) && QDir().mkpath(temporary()));
        WPathUtils::instance().setDirectoriesForTesting(documents(), temporary());
        WPathUtils::instance().setLoginIdSource([] { return QStringLiteral("user-login-12345678"); });
        await(db.init(path(QStringLiteral("local.db")), dbTables()));
        WDb::setInstance(&db);
        picker = std::make_shared<WFakeMediaPicker>();
        WPlatformServices::setMediaPicker(picker);
        WUiClock::instance().setManual(true);
        WFfmpegRunner::instance().setPrograms({}, {});
        Services::resetForTests();
    }

    void TearDown() override
    {
        Services::resetForTests();
        WUiClock::instance().setManual(false);
        WPlatformServices::setMediaPicker(nullptr);
        WDb::setInstance(nullptr);
        WPathUtils::instance().setLoginIdSource({});
        resttest::RestFixture::TearDown();
    }

    QString documents() const { return path(QStringLiteral("documents")); }
    QString temporary() const { return path(QStringLiteral("tmp")); }
    QString inDocuments(const QString& relative) const { return QDir(documents()).filePath(relative); }

    // A PDF with one page per text, drawn with QPdfWriter.
    QString makePdf(const QString& name, const QStringList& pages) const
    {
        const QString file = path(name);
        QPdfWriter writer(file);
        writer.setPageSize(QPageSize(QPageSize::A6));
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(14);
        painter.setFont(font);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            if (!pages.at(i).isEmpty())
                painter.drawText(QPointF(200, 400), pages.at(i));
        }
        painter.end();
        return file;
    }

    // `count` copies of one written page (qpdf copies pages far faster than drawing).
    QString pdfOfPages(int count) const
    {
        const QString one = makePdf(QStringLiteral("one.pdf"), { QStringLiteral("page") });
        const QString out = path(QStringLiteral("%1.pdf").arg(count));
        runQpdf({ QStringLiteral("--empty"), QStringLiteral("--pages"), one,
            QStringLiteral("1-z,").repeated(count).chopped(1), QStringLiteral("--"), out });
        return out;
    }
    // `plain` locked with the user password "user".
    QString encryptPdf(const QString& plain) const
    {
        const QString locked = path(QStringLiteral("locked.pdf"));
        runQpdf({ QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"), QStringLiteral("256"),
            QStringLiteral("--"), plain, locked });
        return locked;
    }
    static void runQpdf(const QStringList& arguments)
    {
        QProcess qpdf;
        qpdf.start(QStringLiteral("qpdf"), arguments);
        EXPECT_TRUE(qpdf.waitForFinished(-1));
        EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardError().toStdString();
    }

    // The file grown to exactly `size` bytes (readers ignore what follows the end marker).
    static void padTo(const QString& file, qint64 size)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::Append));
        ASSERT_LE(out.size(), size);
        out.write(QByteArray(size - out.size(), '\n'));
    }

    static void writeFile(const QString& file, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    // Runs the real ffmpeg to make test media.
    static bool ffmpeg(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("ffmpeg"),
            QStringList { "-hide_banner", "-nostdin", "-loglevel", "error", "-y" } + arguments);
        return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // `seconds` of generated sound at 48 kHz mono; `format` before the output names a raw format.
    static bool sine(const QString& file, double seconds, const QStringList& format = {})
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        return ffmpeg(QStringList { "-f", "lavfi", "-i",
                          QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds) }
            + format + QStringList { file });
    }

    WDb db;
    std::shared_ptr<WFakeMediaPicker> picker;
};

} // namespace sourcestest
