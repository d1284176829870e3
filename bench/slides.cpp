// Sharing posts made of images: the PNG capture of a 16:9 picture at 3.5 times in a 1280x800
// window (goal: 1 s) and a PDF of twenty 1920x1080 pictures, one per page (goal: 3 s). A missed
// goal makes the executable fail.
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

#include <cstdio>

namespace {

bool g_slidesMissed = false;
QString g_picturePath;
QList<QByteArray> g_pictures;

void slidesMissed(benchmark::State& state, const char* what)
{
    g_slidesMissed = true;
    state.SetLabel(std::string("MISSED: ") + what);
    std::fprintf(stderr, "goal missed: %s\n", what);
}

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
    double worst = 0;
    qsizetype bytes = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray png = image->capture(true, SlideImage::kCaptureRatio);
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        bytes = png.size();
    }
    state.counters["png_kb"] = double(bytes) / 1024.0;
    state.counters["worst_ms"] = worst * 1000;
    if (bytes == 0)
        slidesMissed(state, "no PNG");
    else if (worst >= 1.0)
        slidesMissed(state, "PNG capture under 1 s");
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
    state.counters["worst_ms"] = worst * 1000;
    if (worst >= 3.0)
        slidesMissed(state, "20-image PDF under 3 s");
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
    const int status = runSpecifiedBenchmarks(argc, argv);
    return status != 0 || g_slidesMissed ? 1 : 0;
}
