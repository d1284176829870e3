// Sharing posts made of images: the PNG capture of a 16:9 picture at 3.5 times in a 1280x800
// window, drawn and encoded, against Qt's own PNG writer saving the captured image in the same
// run (goal: at most 0.6 times as long: the capture's encoder trades a little size for speed),
// and a PDF of twenty 1920x1080 pictures, one per page (goal: 3 s; the export is Qt's PDF writer
// itself, so nothing else can be its reference). A missed goal makes the executable fail.
#include "bench_run.h"

#include "data/catalog/data_resources.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/w_screen_util.h"
#include "kit/w_i18n.h"
#include "kit/w_kit_resources.h"
#include "kit/w_locale.h"
#include "kit/w_path_utils.h"
#include "outputs/slides/slide_image.h"
#include "sources/files/w_pdf_utils.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_svg_picture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <qcorotask.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr double kCaptureRatioGoal = 0.6;
constexpr double kPdfGoalSeconds = 3;
QString g_picturePath;
QList<QByteArray> g_pictures;

// A picture with detail in it, so the encoder has real work: a gradient with a grid of lines.
QImage slidesPicture(int index)
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1920, 1080);
    gradient.setColorAt(0, QColor::fromHsv((index * 37) % 360, 160, 230));
    gradient.setColorAt(1, QColor::fromHsv((index * 37 + 120) % 360, 200, 120));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 90));
    for (int x = 0; x < 1920; x += 48)
        painter.drawLine(x, 0, x, 1080);
    for (int y = 0; y < 1080; y += 48)
        painter.drawLine(0, y, 1920, y);
    painter.drawText(QRect(0, 0, 1920, 1080), Qt::AlignCenter, QStringLiteral("Slide %1").arg(index + 1));
    return image;
}

void BM_CapturePngAt3_5(benchmark::State& state)
{
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen, true);
    window.resize(1280, 800);
    auto* image = new SlideImage(16.0 / 9.0, g_picturePath, std::nullopt, {}, &window);
    image->setGeometry(window.rect());
    window.show();
    QApplication::processEvents();
    if (image->view()->image()->state() != WImage::State::loaded) {
        state.SkipWithError("the picture did not load");
        return;
    }
    std::vector<double> capture;
    std::vector<double> reference;
    qsizetype bytes = 0;
    qsizetype referenceBytes = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray png = image->capture(true, SlideImage::kCaptureRatio);
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        capture.push_back(seconds);
        bytes = png.size();
        // The reference: the same picture saved by Qt's PNG writer.
        const QImage captured = QImage::fromData(png, "PNG");
        QByteArray saved;
        QBuffer buffer(&saved);
        buffer.open(QIODevice::WriteOnly);
        timer.restart();
        captured.save(&buffer, "PNG");
        reference.push_back(timer.nsecsElapsed() / 1e9);
        referenceBytes = saved.size();
    }
    state.counters["png_kb"] = double(bytes) / 1024.0;
    state.counters["qt_png_kb"] = double(referenceBytes) / 1024.0;
    if (bytes == 0) {
        benchgoals::unmeasured("PNG capture at 3.5 times", "no PNG");
        return;
    }
    std::sort(capture.begin(), capture.end());
    std::sort(reference.begin(), reference.end());
    const double ms = capture[capture.size() / 2] * 1000;
    const double qtMs = reference[reference.size() / 2] * 1000;
    benchgoals::atMost("PNG capture at 3.5 times against Qt's PNG writer saving it (medians)", ms / qtMs,
        kCaptureRatioGoal, "x",
        benchgoals::figure(ms) + " ms (" + std::to_string(bytes >> 10) + " KB), Qt " + benchgoals::figure(qtMs) + " ms ("
            + std::to_string(referenceBytes >> 10) + " KB)");
}
BENCHMARK(BM_CapturePngAt3_5)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_TwentyImagePdf(benchmark::State& state)
{
    const QString path = QDir(WPathUtils::instance().temporaryDirectoryPath()).filePath(QStringLiteral("bench.pdf"));
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(WPdfUtils::instance().exportImagesToPdf(g_pictures, path));
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
    }
    state.counters["pdf_kb"] = double(QFileInfo(path).size()) / 1024.0;
    benchgoals::atMost("PDF of twenty 1920x1080 pictures, slowest", worst, kPdfGoalSeconds, " s",
        std::to_string(QFileInfo(path).size() >> 10) + " KB");
}
BENCHMARK(BM_TwentyImagePdf)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("app")));
    QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
    WPathUtils::instance().setDirectoriesForTesting(
        dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("tmp")));
    initKitResources();
    initDataResources();
    initUiKitResources();
    AppTheme::instance().init(false);
    WScreenUtil::instance().setTabletLayout(true);
    QCoro::waitFor(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
    g_picturePath = dir.filePath(QStringLiteral("slide.png"));
    slidesPicture(0).save(g_picturePath, "PNG");
    for (int i = 0; i < 20; ++i) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        slidesPicture(i).save(&buffer, "PNG");
        g_pictures.append(bytes);
    }
    return benchgoals::exitStatus(runSpecifiedBenchmarks(argc, argv));
}
