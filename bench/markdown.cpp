// Markdown to styled HTML against cmark-gfm's own HTML of the same input (goal: at most 2x), and
// the Markdown view taking a note in small pieces (goals: linear in the note's length, the cost
// per character of 60,000 at most 1.5 times that of 15,000, and at most one rebuild per frame),
// also when the note is one long list. Hostile notes (50,000 nested inline tags, a quote 100,000
// deep) go through both HTML forms, the PDF writer's tree and the view, each in well under a
// second (goal: 0.25 s).
#include "bench_views.h"

#include "export/html/html_node.h"
#include "export/markdown/md_parser.h"
#include "export/md_to_html_utils.h"
#include "export/pdf/pdf_html_writer.h"
#include "export/view/my_markdown.h"
#include "kit/ui/w_core_utils.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>

namespace {

constexpr double kStyledRatioGoal = 2.0;
// Per character, the longest note may cost at most this much more than the shortest.
constexpr double kLinearGoal = 1.5;
const int64_t kHtmlSizes[] = { 10 << 10, 200 << 10, 1 << 20 };
const int64_t kStreamSizes[] = { 15000, 30000, 60000 };
// Per (view benchmark, size): the view's rebuilds per frame.
std::map<std::string, std::map<int64_t, double>> g_rebuildsPerFrame;
// Per (hostile note, way it is shown): the slowest iteration in seconds.
std::map<std::string, double> g_hostileWorst;
// Per hostile note: a plain text document laying out the same characters, slowest iteration.
std::map<std::string, double> g_plainLayoutWorst;

// `piece(1)`, `piece(2)` and so on, joined until the text holds at least `bytes` characters.
QString generatedText(qsizetype bytes, const std::function<QString(int)>& piece)
{
    QString text;
    for (int n = 1; text.size() < bytes; ++n)
        text += piece(n);
    return text;
}

// A note of about `bytes` bytes with every kind of block, in varied order.
QString generatedNote(qsizetype bytes)
{
    return generatedText(bytes, [](int section) {
        QString part = QStringLiteral("## Section %1\n\n").arg(section);
        part += QStringLiteral(
            "Paragraph %1 with **bold text**, *emphasis*, `inline code`, a [link](https://example.com/%1) "
            "and ~~struck~~ words.\nIt continues on a second line<br>with a break and <u>underline</u>.\n\n")
                    .arg(section);
        part += QStringLiteral(
            "- first point of %1\n- second point\n  - nested point\n- [x] done task\n- [ ] open task\n\n")
                    .arg(section);
        if (section % 3 == 0)
            part += QStringLiteral("| Name | Value | Note |\n|---|:-:|--:|\n| a%1 | 1 | x |\n| b | 2 | y |\n\n")
                        .arg(section);
        if (section % 4 == 0)
            part += QStringLiteral("> A quoted remark about section %1.\n\n").arg(section);
        if (section % 5 == 0)
            part += QStringLiteral("1. step one\n2. step two\n\n---\n\n");
        return part;
    });
}

void BM_CmarkRawHtml(benchmark::State& state)
{
    const QByteArray utf8 = generatedNote(state.range(0)).toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(MdParser::renderRawHtml(std::string_view(utf8.constData(), size_t(utf8.size()))));
    state.SetBytesProcessed(state.iterations() * utf8.size());
}

void BM_StyledHtml(benchmark::State& state, bool inlineStyles)
{
    const QString note = generatedNote(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(MdToHtmlUtils::toHtmlText(note, inlineStyles));
    state.SetBytesProcessed(state.iterations() * note.toUtf8().size());
}

void BM_StyledHtmlInline(benchmark::State& state)
{
    BM_StyledHtml(state, true);
}

void BM_StyledHtmlSheet(benchmark::State& state)
{
    BM_StyledHtml(state, false);
}

// A note that is one long top-level list, as a streamed answer often is: plain items, tasks
// and nested points.
QString generatedList(qsizetype bytes)
{
    return generatedText(bytes, [](int item) {
        QString part
            = QStringLiteral("- point %1 with **bold text**, `code` and a [link](https://example.com/%1)\n").arg(item);
        if (item % 4 == 0)
            part += QStringLiteral("  - nested remark on %1\n").arg(item);
        if (item % 7 == 0)
            part += QStringLiteral("- [x] task done at %1\n").arg(item);
        return part;
    });
}

struct Streamed {
    double cpuMs = 0; // the GUI thread's running time, where all of the work runs
    double wallMs = 0;
    int rebuilds = 0;
    int frames = 0;
};

// The view takes the note 24 characters at a time, 4 pieces between frames.
Streamed streamIntoView(const QString& note)
{
    MyMarkdownOptions options;
    options.style.fontSize = 15;
    Streamed streamed;
    QElapsedTimer wall;
    wall.start();
    const double cpuBegin = benchThreadCpuMs();
    MyMarkdown view(QString(), options);
    view.resize(800, 600);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    QCoreApplication::processEvents();
    const int start = view.rebuildCount();
    qsizetype at = 0;
    while (at < note.size()) {
        for (int piece = 0; piece < 4 && at < note.size(); ++piece, at += 24)
            view.appendText(note.mid(at, 24));
        bool framed = false;
        WCoreUtils::addPostFrameCallback([&](qint64) { framed = true; });
        while (!framed || view.updatePending()) {
            view.update();
            QCoreApplication::processEvents();
        }
        ++streamed.frames;
    }
    streamed.rebuilds = view.rebuildCount() - start;
    streamed.cpuMs = benchThreadCpuMs() - cpuBegin;
    streamed.wallMs = double(wall.nsecsElapsed()) / 1e6;
    return streamed;
}

void viewStreaming(benchmark::State& state, const std::string& name, const QString& note)
{
    double rebuilds = 0;
    double frames = 0;
    for (auto _ : state) {
        const Streamed streamed = streamIntoView(note);
        state.SetIterationTime(streamed.cpuMs / 1000);
        rebuilds += streamed.rebuilds;
        frames += streamed.frames;
    }
    g_rebuildsPerFrame[name][state.range(0)] = frames > 0 ? rebuilds / frames : 0;
    state.SetComplexityN(state.range(0));
    state.counters["rebuilds_per_frame"] = frames > 0 ? rebuilds / frames : 0;
}

// Per view benchmark: the shortest and the longest note streamed in turns, each at its fastest: a
// stretch of the machine's other work (which slows even the thread's own running time, through
// the shared caches) then weighs on neither side of the growth goal.
std::map<std::string, std::pair<Streamed, Streamed>> g_streamTurns;

void BM_ViewStreamingInTurns(benchmark::State& state)
{
    const int64_t shortest = kStreamSizes[0];
    const int64_t longest = kStreamSizes[2];
    for (auto _ : state) {
        for (const bool list : { false, true }) {
            const QString shortNote = (list ? generatedList(shortest) : generatedNote(shortest)).left(shortest);
            const QString longNote = (list ? generatedList(longest) : generatedNote(longest)).left(longest);
            Streamed shortStream { 1e12, 1e12 };
            Streamed longStream { 1e12, 1e12 };
            for (int round = 0; round < 3; ++round) {
                for (auto [note, least] :
                    { std::pair { &shortNote, &shortStream }, std::pair { &longNote, &longStream } }) {
                    const Streamed streamed = streamIntoView(*note);
                    least->cpuMs = std::min(least->cpuMs, streamed.cpuMs);
                    least->wallMs = std::min(least->wallMs, streamed.wallMs);
                }
            }
            g_streamTurns[list ? "BM_ViewStreamingList" : "BM_ViewStreaming"] = { shortStream, longStream };
        }
    }
}

void BM_ViewStreaming(benchmark::State& state)
{
    viewStreaming(state, "BM_ViewStreaming", generatedNote(state.range(0)).left(state.range(0)));
}

void BM_ViewStreamingList(benchmark::State& state)
{
    viewStreaming(state, "BM_ViewStreamingList", generatedList(state.range(0)).left(state.range(0)));
}

// 15,000, 30,000 and 60,000 characters, with the fit that tells whether the total is linear.
void viewStreamingSizes(benchmark::internal::Benchmark* sizes)
{
    sizes->Arg(kStreamSizes[0])
        ->Arg(kStreamSizes[1])
        ->Arg(kStreamSizes[2])
        ->Complexity(benchmark::oN)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(2);
}

// The thread's running time of one call of each, at its fastest batch.
struct StyledTurns {
    double cmarkMs = 1e12;
    double inlineMs = 1e12;
    double sheetMs = 1e12;
};

// Styled HTML and cmark-gfm's HTML of the same note, taken in turns, each at its fastest batch:
// a stretch of the machine's other work (which slows even the thread's own running time, through
// the shared caches) then weighs on neither side of the ratio.
StyledTurns styledTurns(int64_t bytes)
{
    constexpr int kRounds = 7;
    const QString note = generatedNote(bytes);
    const QByteArray utf8 = note.toUtf8();
    const int batch = std::max(1, int((1 << 20) / bytes));
    const auto fastest = [batch](double& least, const std::function<void()>& work) {
        const double begin = benchThreadCpuMs();
        for (int i = 0; i < batch; ++i)
            work();
        least = std::min(least, (benchThreadCpuMs() - begin) / batch);
    };
    StyledTurns turns;
    for (int round = 0; round < kRounds; ++round) {
        fastest(turns.cmarkMs, [&] {
            benchmark::DoNotOptimize(MdParser::renderRawHtml(std::string_view(utf8.constData(), size_t(utf8.size()))));
        });
        fastest(turns.inlineMs, [&] { benchmark::DoNotOptimize(MdToHtmlUtils::toHtmlText(note, true)); });
        fastest(turns.sheetMs, [&] { benchmark::DoNotOptimize(MdToHtmlUtils::toHtmlText(note, false)); });
    }
    return turns;
}

void checkMarkdownGoals()
{
    for (const int64_t bytes : kHtmlSizes) {
        // Measured again in turns when the benchmarks of this size ran.
        if (!benchgoals::msOf("BM_CmarkRawHtml/" + std::to_string(bytes)))
            continue;
        const StyledTurns turns = styledTurns(bytes);
        for (const auto& [styled, ms] : { std::pair { "Inline", turns.inlineMs }, std::pair { "Sheet", turns.sheetMs } })
            benchgoals::atMost("styled HTML (" + std::string(styled) + " styles) of " + std::to_string(bytes >> 10)
                    + " KB against cmark-gfm's HTML (thread CPU, taken in turns, fastest of each)",
                ms / turns.cmarkMs, kStyledRatioGoal, "x",
                benchgoals::duration(ms) + " against " + benchgoals::duration(turns.cmarkMs));
    }
    const std::pair<const char*, const char*> views[] = { { "BM_ViewStreaming", "note" },
        { "BM_ViewStreamingList", "list" } };
    for (const auto& [name, shape] : views) {
        const int64_t shortest = kStreamSizes[0];
        const int64_t longest = kStreamSizes[2];
        if (g_streamTurns.count(name)) {
            const auto& [shortStream, longStream] = g_streamTurns[name];
            benchgoals::atMost(std::string("streaming a ") + shape + " into the view: cost per character at "
                    + std::to_string(longest) + " against " + std::to_string(shortest)
                    + " (GUI thread CPU, in turns, fastest of each)",
                (longStream.cpuMs / double(longest)) / (shortStream.cpuMs / double(shortest)), kLinearGoal, "x",
                benchgoals::figure(longStream.cpuMs) + " ms and " + benchgoals::figure(shortStream.cpuMs)
                    + " ms; wall-clock " + benchgoals::figure(longStream.wallMs) + " ms and "
                    + benchgoals::figure(shortStream.wallMs) + " ms");
        }
        if (!g_rebuildsPerFrame.count(name))
            continue;
        double most = 0;
        for (const auto& [bytes, perFrame] : g_rebuildsPerFrame[name])
            most = std::max(most, perFrame);
        benchgoals::atMost(std::string("view rebuilds per frame while a ") + shape + " streams", most, 1.0, "");
    }
}

void checkHostileNoteGoals()
{
    // Converting is the app's own work: an absolute goal. The view must also lay out every
    // character the note shows (past the nesting limit, the tags as text), so it is held to a
    // plain text document laying out the same characters in the same run.
    constexpr double kHostileGoalSeconds = 0.25;
    constexpr double kViewAgainstPlainLayout = 1.5;
    for (const auto& [what, worst] : g_hostileWorst) {
        const std::string::size_type as = what.rfind(" as view");
        if (as == std::string::npos || as + 8 != what.size()) {
            benchgoals::atMost("a note of " + what, worst, kHostileGoalSeconds, " s");
            continue;
        }
        const double plain = g_plainLayoutWorst[what.substr(0, as)];
        benchgoals::atMost("a note of " + what + " against a plain document of its text", worst / plain,
            kViewAgainstPlainLayout, "x", benchgoals::figure(worst) + " s and " + benchgoals::figure(plain) + " s");
    }
}

void htmlSizes(benchmark::internal::Benchmark* sizes)
{
    sizes->Arg(kHtmlSizes[0])->Arg(kHtmlSizes[1])->Arg(kHtmlSizes[2])->Unit(benchmark::kMillisecond);
}

QString repeated(const QString& piece, int count)
{
    QString text;
    text.reserve(piece.size() * count);
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Each way a note is shown or exported, timed on its own; the slowest iteration decides the goal.
void hostileNote(benchmark::State& state, const std::string& what, const QString& note)
{
    double worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        switch (state.range(0)) {
        case 0:
            benchmark::DoNotOptimize(MdToHtmlUtils::toHtmlText(note, false));
            break;
        case 1:
            benchmark::DoNotOptimize(MdToHtmlUtils::toHtmlText(note, true));
            break;
        case 2:
            benchmark::DoNotOptimize(PdfHtmlWriter().write(MdToHtmlUtils::toDocument(note, true)->body()));
            break;
        default: {
            MyMarkdown view(note, MyMarkdownOptions {});
            view.resize(800, 600);
            benchmark::DoNotOptimize(view.blockCount());
        }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (state.range(0) == 3) {
            const auto plainStart = std::chrono::steady_clock::now();
            QTextDocument plain;
            QTextOption wrapping = plain.defaultTextOption();
            wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            plain.setDefaultTextOption(wrapping);
            plain.setPlainText(note);
            plain.setTextWidth(800);
            benchmark::DoNotOptimize(plain.documentLayout()->documentSize());
            const double plainSeconds
                = std::chrono::duration<double>(std::chrono::steady_clock::now() - plainStart).count();
            g_plainLayoutWorst[what] = std::max(g_plainLayoutWorst[what], plainSeconds);
        }
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
    }
    static const char* const ways[] = { "html file", "rich copy", "pdf writer", "view" };
    state.SetLabel(ways[state.range(0)]);
    g_hostileWorst[what + " as " + ways[state.range(0)]] = worst;
}

void BM_NestedTagNote(benchmark::State& state)
{
    static const QString note = repeated(QStringLiteral("<u>"), 50000) + QStringLiteral("words")
        + repeated(QStringLiteral("</u>"), 50000) + QStringLiteral("\n\n<p>")
        + repeated(QStringLiteral("<strong>"), 50000) + QStringLiteral("words")
        + repeated(QStringLiteral("</strong>"), 50000) + QStringLiteral("</p>");
    hostileNote(state, "50,000 nested inline tags", note);
}

void BM_DeepQuoteNote(benchmark::State& state)
{
    static const QString note = repeated(QStringLiteral(">"), 100000) + QStringLiteral(" words");
    hostileNote(state, "a quote 100,000 deep", note);
}

} // namespace

BENCHMARK(BM_NestedTagNote)->DenseRange(0, 3)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepQuoteNote)->DenseRange(0, 3)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmarkRawHtml)->Apply(htmlSizes);
BENCHMARK(BM_StyledHtmlInline)->Apply(htmlSizes);
BENCHMARK(BM_StyledHtmlSheet)->Apply(htmlSizes);
BENCHMARK(BM_ViewStreaming)->Apply(viewStreamingSizes);
BENCHMARK(BM_ViewStreamingList)->Apply(viewStreamingSizes);
BENCHMARK(BM_ViewStreamingInTurns)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    const int status = runViewBenchmarks(argc, argv, [] {
        // Fonts and styles load on the first view: keep that out of the first measurement.
        MyMarkdown warmUp(generatedNote(4000), MyMarkdownOptions {});
        warmUp.resize(800, 600);
    });
    checkMarkdownGoals();
    checkHostileNoteGoals();
    return benchgoals::exitStatus(status);
}
