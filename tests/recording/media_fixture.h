#pragma once

#include "support/tool_script.h"

#include "support/wait.h"

#include "kit/config/w_config_provider.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_keys.h"
#include "recording/media/audio_utils.h"
#include "recording/media/w_ffmpeg_runner.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace mediatest {

using Json = nlohmann::ordered_json;

// Every record of a stream and whether it closed.
struct Records {
    QList<WProgressStatus> items;
    bool closed = false;
};

inline std::shared_ptr<Records> collect(WStream<WProgressStatus> stream)
{
    auto records = std::make_shared<Records>();
    stream.listen([records](const WProgressStatus& status) { records->items.append(status); }, {},
        [records]() { records->closed = true; });
    return records;
}

// A temporary folder, preferences for the configuration holder, the kit's manual clock and the real
// ffmpeg tools (tests that need a misbehaving tool write a script in their place).
class MediaFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        WStorageUtils::resetForTests(dir.filePath(QStringLiteral("prefs.json")));
        testsupport::await(WStorageUtils::init());
        WKeys::instance().resetForTests();
        WUiClock::instance().setManual(true);
        WFfmpegRunner::instance().setPrograms({}, {});
    }

    void TearDown() override
    {
        WFfmpegRunner::instance().setPrograms({}, {});
        WKeys::instance().resetForTests();
        config.reset();
        WUiClock::instance().setManual(false);
        WStorageUtils::resetForTests();
    }

    void mountConfig(const Json& values)
    {
        testsupport::await(WStorageUtils::putMap(QStringLiteral("config"), values));
        config = std::make_unique<WConfigProvider>();
        WKeys::instance().mount(config.get());
        WKeys::instance().navigatorKey.mount(&navigator);
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Runs the real ffmpeg to make test media; true when it succeeded.
    static bool ffmpeg(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("ffmpeg"),
            QStringList { QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                QStringLiteral("error"), QStringLiteral("-y") }
                + arguments);
        return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

    // `seconds` of a 440 Hz sine at 48 kHz mono, in the format the extension names.
    QString sine(const QString& name, double seconds, const QStringList& format = {}) const
    {
        const QString file = path(name);
        const bool ok = ffmpeg(QStringList { QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds) }
            + format + QStringList { file });
        EXPECT_TRUE(ok) << name.toStdString();
        return file;
    }

    // An executable shell script standing in for a tool.
    QString script(const QString& name, const QString& body) const
    {
        return testsupport::writeToolScript(path(name), body);
    }

    static double seconds(const QString& file)
    {
        return double(testsupport::await(AudioUtils::instance().getDuration(file)).count()) / 1000.0;
    }

    QTemporaryDir dir;
    std::unique_ptr<WConfigProvider> config;
    QWidget navigator;
};

} // namespace mediatest
