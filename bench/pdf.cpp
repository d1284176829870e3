// Markdown to PDF through the renderer's child process: a one-page note (goal: 1.5 s), a two-hour
// timed transcript of about 120 KB in Latin and CJK lines (goal: 10 s) and a notebook of about a
// hundred pages, each exported a few seconds after the one before (as a person does, so the spare
// child has loaded the renderer), and the one-page note without a spare child (a session's first
// export), against which the note with a spare child takes at most 0.6 times as long (the fastest
// of each). Each reports its time, pages per second, the CPU time of the child that rendered and
// the peak resident memory of the renderer children so far. A missed goal makes the executable
// fail.
#include "bench_run.h"

#include "data/catalog/data_resources.h"
#include "export/pdf/md_to_pdf_utils.h"
#include "export/pdf/pdf_renderer.h"
#include "kit/w_i18n.h"
#include "kit/w_kit_resources.h"
#include "kit/w_locale.h"
#include "kit/w_path_utils.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <qcorotask.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

constexpr double kSpareRatioGoal = 0.6;
// Per benchmark: the fastest rendering, in seconds.
std::map<std::string, double> g_pdfLeastSeconds;

int pdfBenchPages(const QByteArray& pdf)
{
    // The page tree's root counts every page.
    int pages = 0;
    for (auto it = QRegularExpression(QStringLiteral("/Count (\\d+)")).globalMatch(QString::fromLatin1(pdf));
         it.hasNext();)
        pages = std::max(pages, it.next().captured(1).toInt());
    return pages;
}

double pdfBenchChildPeakMb()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double pdfBenchChildCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Exports come seconds apart: the spare child has loaded the renderer before the next one.
void pdfBenchLetTheSpareLoad()
{
    std::this_thread::sleep_for(std::chrono::seconds(3));
    QCoreApplication::processEvents();
}

QString pdfBenchNote()
{
    return QStringLiteral(
        "# Weekly planning\n\nThe team met to settle the **launch plan** and the *budget*.\n\n"
        "## Decisions\n\n1. Ship the planner on Friday\n2. Dana owns the budget review\n3. Sam books the venue\n\n"
        "- [x] Draft the agenda\n- [ ] Send the minutes\n\n> Keep the scope small.\n\n"
        "| Item | Owner | Due |\n|---|---|---|\n| Planner | Dana | Fri |\n| Venue | Sam | Mon |\n\n"
        "Read more at https://example.com/launch 🎉\n");
}

// Two hours of lines every five seconds, every third one in Chinese or Japanese.
QString pdfBenchTranscript()
{
    QStringList lines;
    for (int second = 0; second < 2 * 3600; second += 5) {
        const QString time = QStringLiteral("%1:%2:%3")
                                 .arg(second / 3600, 2, 10, QLatin1Char('0'))
                                 .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(second % 60, 2, 10, QLatin1Char('0'));
        const int n = second / 5;
        const QString text = n % 3 == 2
            ? (n % 2 ? QStringLiteral("我们讨论了下一季度的预算和时间表，大家同意周五发布。")
                     : QStringLiteral("来週の会議では予算とスケジュールを確認します。"))
            : QStringLiteral("Speaker %1 walks through item %2 of the agenda and the follow-up.").arg(n % 4 + 1).arg(n);
        lines.append(QStringLiteral("<p>") + time + QStringLiteral(": ") + text + QStringLiteral("</p>"));
    }
    return lines.join(QLatin1Char('\n'));
}

// Notes of every kind of block, separated as a notebook's export separates them.
QString pdfBenchNotebook()
{
    QStringList notes;
    for (int note = 1; note <= 75; ++note) {
        QString text = QStringLiteral("<h1>Note %1</h1>\n\n").arg(note);
        for (int section = 1; section <= 3; ++section) {
            text += QStringLiteral("## Part %1.%2\n\n").arg(note).arg(section);
            text += QStringLiteral("A paragraph with **bold**, *italic*, `code` and a [link](https://example.com/%1) "
                                   "that runs long enough to wrap over two lines of the page at this size.\n\n")
                        .arg(note);
            text += QStringLiteral("- point one\n- point two\n  - nested point\n- [x] done\n- [ ] open\n\n");
            text += QStringLiteral("| Name | Value | Note |\n|---|:-:|--:|\n| a | 1 | x |\n| b | 2 | y |\n\n");
            text += QStringLiteral("> A remark about part %1.\n\n").arg(section);
        }
        notes.append(text);
    }
    return notes.join(QStringLiteral("\n\n<hr style=\"color: #ffffff; height: 24px;\" />\n\n"));
}

void pdfBenchRun(benchmark::State& state, const std::string& what, const QString& markdown, double goalSeconds)
{
    double worst = 0;
    double least = 1e9;
    int pages = 0;
    double childCpu = 0;
    for (auto _ : state) {
        pdfBenchLetTheSpareLoad();
        const double cpuBefore = pdfBenchChildCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        const QByteArray pdf = QCoro::waitFor(MdToPdfUtils::instance().convert(
            markdown, QDateTime::currentDateTime(), QStringLiteral("Benchmark"), true));
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        worst = std::max(worst, seconds);
        least = std::min(least, seconds);
        pages = pdfBenchPages(pdf);
        state.SetIterationTime(seconds);
        // The child that rendered has ended; the spare started after it has not.
        childCpu += pdfBenchChildCpuSeconds() - cpuBefore;
    }
    state.counters["child_cpu_s"] = childCpu / double(state.iterations());
    state.counters["pages"] = pages;
    state.counters["pages_per_s"]
        = benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["child_peak_mb"] = pdfBenchChildPeakMb();
    state.counters["input_kb"] = double(markdown.toUtf8().size()) / 1024.0;
    g_pdfLeastSeconds[what] = least;
    if (pages < 1)
        benchgoals::unmeasured(what, "no document");
    else if (goalSeconds > 0)
        benchgoals::atMost(what + ", slowest rendering", worst, goalSeconds, " s",
            std::to_string(pages) + " pages, renderer child CPU "
                + benchgoals::figure(childCpu / double(state.iterations())) + " s");
}

void BM_OnePageNote(benchmark::State& state)
{
    pdfBenchRun(state, "one-page note", pdfBenchNote(), 1.5);
}
BENCHMARK(BM_OnePageNote)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

// The first export of a session starts its child from nothing.
void BM_OnePageNoteCold(benchmark::State& state)
{
    PdfRenderer::Settings settings = PdfRenderer::instance().settings();
    settings.keepSpare = false;
    PdfRenderer::instance().setSettings(settings);
    pdfBenchRun(state, "one-page note, no spare child", pdfBenchNote(), 0);
    settings.keepSpare = true;
    PdfRenderer::instance().setSettings(settings);
}
BENCHMARK(BM_OnePageNoteCold)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_TwoHourTranscript(benchmark::State& state)
{
    pdfBenchRun(state, "two-hour transcript", pdfBenchTranscript(), 10);
}
BENCHMARK(BM_TwoHourTranscript)->Iterations(2)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_HundredPageNotebook(benchmark::State& state)
{
    pdfBenchRun(state, "hundred-page notebook", pdfBenchNotebook(), 0);
}
BENCHMARK(BM_HundredPageNotebook)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// The spare child has loaded the renderer before an export asks for it: the export costs only its
// own rendering, against a session's first export, which starts its child from nothing. Each at
// its fastest, so that a moment of the machine's other work weighs on neither.
void checkSpareGoal()
{
    const auto warm = g_pdfLeastSeconds.find("one-page note");
    const auto cold = g_pdfLeastSeconds.find("one-page note, no spare child");
    if (warm != g_pdfLeastSeconds.end() && cold != g_pdfLeastSeconds.end())
        benchgoals::atMost("one-page note with a spare child against none (fastest of each)",
            warm->second / cold->second, kSpareRatioGoal, "x",
            benchgoals::figure(warm->second) + " s and " + benchgoals::figure(cold->second) + " s");
}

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
    QCoro::waitFor(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
    // One rendering first, so the first measured one does not pay for the disk's cold caches.
    QCoro::waitFor(MdToPdfUtils::instance().convert(QStringLiteral("warm up"), std::nullopt, std::nullopt, false));
    const int status = runSpecifiedBenchmarks(argc, argv);
    checkSpareGoal();
    return benchgoals::exitStatus(status);
}
