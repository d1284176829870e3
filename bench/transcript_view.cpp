// Every view that shows a transcript's segments, opened with a 3-hour transcript (2,700 segments
// of 4 s, three speakers, a translation line each) in an offscreen window, against a bare
// QListView of the same number of plain string rows measured in the same run:
// - open: construction to the first painted frame (goal: at most kOpenRatioGoal times the list's);
// - the longest event-loop turn after that frame until the view is idle, during an end-to-end
//   scroll a page per frame, during live appends (a pending segment, then its final text) and
//   during playback highlight moves (goal: each at most 16 ms, one frame).
// Every figure is the GUI thread's own running time, so that another process taking the core for a
// moment does not count as the view's cost (the longest wall-clock frame is printed beside it),
// and the best of a few rounds. The executable exits non-zero when a goal is missed.
#include "bench_views.h"

#include "data/extensions/source_model_extension.h"
#include "data/models/notebook_model.h"
#include "data/models/output.h"
#include "recording/views/realtime_transcript.h"
#include "sources/brief/source_details_brief.h"
#include "sources/card/source_card.h"
#include "sources/model/note_source_model_extension.h"
#include "platform/media/i_audio_player.h"
#include "sources/views/audio_content.h"
#include "sources/views/source_details.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace {

constexpr int kSegments = 2700; // 3 hours of 4-second segments
constexpr int kRounds = 3;
constexpr double kOpenRatioGoal = 10;
constexpr double kFrameGoalMs = 16;
const QSize kWindow(480, 720);

void benchGoal(const char* view, const char* what, double value, double goal, std::optional<double> wallMs = {})
{
    benchgoals::atMost(std::string(view) + ", " + what + " (GUI thread CPU)", value, goal, " ms",
        wallMs ? "wall-clock " + benchgoals::figure(*wallMs) + " ms" : std::string());
}

const QStringList& benchWords()
{
    static const QStringList words
        = QStringLiteral("the plan budget team next steps we should review quarterly numbers before Friday and then "
                         "share the draft with design research marketing so everyone knows which release goes first "
                         "customers asked about pricing support onboarding latency export import mobile desktop")
              .split(QLatin1Char(' '));
    return words;
}

// About ten words, as four seconds of speech hold; every seventh segment runs to a second line.
QString benchSentence(int index, int salt)
{
    const QStringList& words = benchWords();
    const int count = 8 + (index * 7 + salt) % 6 + (index % 7 == 0 ? 12 : 0);
    QStringList picked;
    for (int i = 0; i < count; ++i)
        picked << words[(index * 13 + i * 5 + salt) % words.size()];
    picked.first()[0] = picked.first()[0].toUpper();
    return picked.join(QLatin1Char(' ')) + QLatin1Char('.');
}

AudioTranscript benchSegment(int index, bool pending = false)
{
    AudioTranscript segment;
    segment.start = qint64(index) * 4;
    segment.start_ms = segment.start.value() * 1000;
    segment.speaker = QStringLiteral("Speaker %1").arg(index % 3 + 1);
    segment.content = benchSentence(index, 0) + (pending ? QStringLiteral("…") : QString());
    segment.translation = benchSentence(index, 3);
    segment.is_pending = pending;
    return segment;
}

// Made once: opening a view is timed, not making its data.
const QList<AudioTranscript>& benchSegments()
{
    static const QList<AudioTranscript> segments = [] {
        QList<AudioTranscript> made;
        made.reserve(kSegments);
        for (int i = 0; i < kSegments; ++i)
            made.append(benchSegment(i));
        return made;
    }();
    return segments;
}

SourceModel makeBenchSource(const char* type)
{
    SourceModel source;
    source.id = 900;
    source.nid = 9;
    source.type = QString::fromLatin1(type);
    source.title = QStringLiteral("Three hours");
    source.payload = SourceModel::Payload {};
    source.payload->show_speaker_label = true;
    source.payload->duration = kSegments * 4;
    source.payload->url = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    SourceTraits::setLazyAudioTranscripts(source, benchSegments(), false);
    return source;
}

const SourceModel& benchSource(const char* type)
{
    static std::map<QString, SourceModel> sources;
    const QString key = QString::fromLatin1(type);
    if (!sources.count(key))
        sources.emplace(key, makeBenchSource(type));
    return sources.at(key);
}

NotebookModel benchNotebook()
{
    NotebookModel notebook;
    notebook.id = 9;
    notebook.snippet = QStringLiteral("A long planning session.");
    notebook.tag_list = QStringList { QStringLiteral("#planning") };
    return notebook;
}

// A player that plays nothing: the views' cost, not the media back end's.
class BenchPlayer : public IAudioPlayer {
public:
    void setSource(const QString& location) override { m_source = location; }
    QString source() const override { return m_source; }
    qint64 position() const override { return 0; }
    std::optional<qint64> duration() const override { return std::nullopt; }
    State state() const override { return State::idle; }
    void seek(qint64) override { }
    void resume() override { }
    void pause() override { }
    void stop() override { }
    void release() override { }

private:
    QString m_source;
};

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The longest wall-clock turn since it was last cleared.
double g_longestWallMs = 0;

// One turn of the event loop after `action`, in the GUI thread's running time.
double turnMs(const std::function<void()>& action = {})
{
    QElapsedTimer timer;
    timer.start();
    const double cpuBegin = benchThreadCpuMs();
    if (action)
        action();
    QApplication::processEvents();
    g_longestWallMs = std::max(g_longestWallMs, double(timer.nsecsElapsed()) / 1e6);
    return benchThreadCpuMs() - cpuBegin;
}

// A view under test: the window, the list viewport that paints the rows, the bar that scrolls them.
struct BenchView {
    std::unique_ptr<QWidget> window;
    QWidget* viewport = nullptr;
    QScrollBar* bar = nullptr;
    RealtimeTranscript* transcript = nullptr;
};

struct OpenFigures {
    double openMs = 0;
    double settleMaxMs = 0;
};

// Builds, shows and paints the view once; then runs the event loop until it stays idle.
OpenFigures benchOpen(const std::function<BenchView()>& make, BenchView& out)
{
    OpenFigures figures;
    PaintCounter counter;
    const double cpuBegin = benchThreadCpuMs();
    out = make();
    out.viewport->installEventFilter(&counter);
    out.window->resize(kWindow);
    out.window->show();
    for (int guard = 0; counter.paints == 0 && guard < 1000; ++guard)
        QApplication::processEvents();
    figures.openMs = benchThreadCpuMs() - cpuBegin;
    out.viewport->removeEventFilter(&counter);
    // Idle: 20 turns in a row that did nothing worth a tenth of a millisecond.
    for (int quiet = 0, guard = 0; quiet < 20 && guard < 5000; ++guard) {
        const double ms = turnMs();
        figures.settleMaxMs = std::max(figures.settleMaxMs, ms);
        quiet = ms < 0.1 ? quiet + 1 : 0;
    }
    return figures;
}

// A page per frame from the top to the bottom, then one jump back to the top.
double benchScroll(QScrollBar* bar)
{
    const int page = bar->pageStep();
    double longest = turnMs([bar] { bar->setValue(0); });
    for (int value = page; value < bar->maximum() + page; value += page)
        longest = std::max(longest, turnMs([bar, value] { bar->setValue(value); }));
    longest = std::max(longest, turnMs([bar] { bar->setValue(0); }));
    return longest;
}

struct ViewFigures {
    double openMs = 1e9;
    double settleMaxMs = 1e9;
    double scrollMaxMs = 1e9;
    double scrollMaxWallMs = 1e9; // the round's with the least scroll figure
};

ViewFigures benchView(const std::function<BenchView()>& make, const std::function<void(BenchView&)>& extra = {})
{
    ViewFigures best;
    for (int round = 0; round < kRounds; ++round) {
        BenchView view;
        const OpenFigures open = benchOpen(make, view);
        best.openMs = std::min(best.openMs, open.openMs);
        best.settleMaxMs = std::min(best.settleMaxMs, open.settleMaxMs);
        g_longestWallMs = 0;
        const double scrollMs = benchScroll(view.bar);
        if (scrollMs < best.scrollMaxMs) {
            best.scrollMaxMs = scrollMs;
            best.scrollMaxWallMs = g_longestWallMs;
        }
        if (extra)
            extra(view);
    }
    return best;
}

// The reference: a bare QListView of as many plain string rows.
const QStringList& referenceRows()
{
    static const QStringList rows = [] {
        QStringList made;
        made.reserve(kSegments);
        for (int i = 0; i < kSegments; ++i)
            made << benchSentence(i, 0);
        return made;
    }();
    return rows;
}

BenchView makeReference()
{
    auto* model = new QStringListModel;
    model->setStringList(referenceRows());
    auto* list = new QListView;
    model->setParent(list);
    list->setModel(model);
    return { std::unique_ptr<QWidget>(list), list->viewport(), list->verticalScrollBar(), nullptr };
}

const ViewFigures& referenceFigures()
{
    static const ViewFigures figures = benchView(makeReference);
    return figures;
}

void reportView(benchmark::State& state, const char* name, const ViewFigures& view)
{
    const ViewFigures& reference = referenceFigures();
    state.counters["open_ms"] = view.openMs;
    state.counters["open_ref_ms"] = reference.openMs;
    state.counters["open_ratio"] = view.openMs / std::max(reference.openMs, 1e-3);
    state.counters["settle_max_ms"] = view.settleMaxMs;
    state.counters["scroll_max_ms"] = view.scrollMaxMs;
    state.counters["scroll_ref_max_ms"] = reference.scrollMaxMs;
    state.counters["scroll_ratio"] = view.scrollMaxMs / std::max(reference.scrollMaxMs, 1e-3);
    benchgoals::atMost(std::string(name) + ", open against a QListView of as many rows (GUI thread CPU)",
        view.openMs / std::max(reference.openMs, 1e-3), kOpenRatioGoal, "x",
        benchgoals::figure(view.openMs) + " ms, list " + benchgoals::figure(reference.openMs) + " ms");
    benchGoal(name, "longest turn after the first frame", view.settleMaxMs, kFrameGoalMs);
    benchGoal(name, "longest frame while scrolling", view.scrollMaxMs, kFrameGoalMs, view.scrollMaxWallMs);
}

BenchView viewOf(QWidget* window, RealtimeTranscript* transcript, QScrollBar* bar = nullptr)
{
    QListView* list = transcript->listView();
    return { std::unique_ptr<QWidget>(window), list->viewport(), bar ? bar : list->verticalScrollBar(), transcript };
}

// The recording page's live transcript: newest at the bottom, no play marks.
BenchView makeLive()
{
    RealtimeTranscript::Options options;
    options.showPlayIcon = false;
    options.empty = new QWidget;
    auto* view = new RealtimeTranscript(benchSegments(), std::move(options));
    return viewOf(view, view);
}

// A live update appends a pending segment, the next replaces it with its final text.
double benchAppends(RealtimeTranscript* view, int appends)
{
    QList<AudioTranscript> segments = view->model()->transcripts();
    double longest = 0;
    for (int i = 0; i < appends; ++i) {
        const int index = int(segments.size());
        segments.append(benchSegment(index, true));
        longest = std::max(longest, turnMs([&] { view->setTranscripts(segments); }));
        segments.last() = benchSegment(index);
        longest = std::max(longest, turnMs([&] { view->setTranscripts(segments); }));
    }
    return longest;
}

double referenceAppendMs(int appends)
{
    static double longest = -1;
    if (longest >= 0)
        return longest;
    longest = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        BenchView view;
        benchOpen(makeReference, view);
        auto* model = static_cast<QStringListModel*>(static_cast<QListView*>(view.window.get())->model());
        double roundLongest = 0;
        for (int i = 0; i < appends; ++i) {
            const int row = model->rowCount();
            roundLongest = std::max(roundLongest, turnMs([&] {
                model->insertRows(row, 1);
                model->setData(model->index(row), benchSentence(row, 0) + QStringLiteral("…"));
            }));
            roundLongest
                = std::max(roundLongest, turnMs([&] { model->setData(model->index(row), benchSentence(row, 0)); }));
        }
        longest = std::min(longest, roundLongest);
    }
    return longest;
}

void BM_LiveTranscript(benchmark::State& state)
{
    constexpr int kAppends = 40;
    for (auto _ : state) {
        double appendMax = 1e9;
        const ViewFigures figures = benchView(makeLive, [&appendMax](BenchView& view) {
            view.transcript->listView()->scrollToBottom();
            QApplication::processEvents();
            appendMax = std::min(appendMax, benchAppends(view.transcript, kAppends));
        });
        state.SetIterationTime(figures.openMs / 1000);
        reportView(state, "live transcript", figures);
        const double reference = referenceAppendMs(kAppends);
        state.counters["append_max_ms"] = appendMax;
        state.counters["append_ref_max_ms"] = reference;
        state.counters["append_ratio"] = appendMax / std::max(reference, 1e-3);
        benchGoal("live transcript", "longest frame while appending", appendMax, kFrameGoalMs);
    }
}

// Playback moving through the rows on screen, one segment per update.
double benchHighlight(RealtimeTranscript* view, int moves)
{
    double longest = 0;
    for (int i = 0; i < moves; ++i)
        longest = std::max(longest, turnMs([&] { view->setPositions(qint64(i) * 4000 + 500, true, std::nullopt); }));
    return longest;
}

BenchView makeAudio()
{
    auto* view = new AudioContent(benchSource(SourceTypes::audio2), benchNotebook(), QMarginsF(20, 0, 20, 0));
    return viewOf(view, view->transcript());
}

void BM_SourceAudio(benchmark::State& state)
{
    for (auto _ : state) {
        double highlightMax = 1e9;
        const ViewFigures figures = benchView(makeAudio, [&highlightMax](BenchView& view) {
            highlightMax = std::min(highlightMax, benchHighlight(view.transcript, 60));
        });
        state.SetIterationTime(figures.openMs / 1000);
        reportView(state, "audio source", figures);
        state.counters["highlight_max_ms"] = highlightMax;
        benchGoal("audio source", "longest frame while the highlight moves", highlightMax, kFrameGoalMs);
    }
}

BenchView makeYoutube()
{
    auto* view = new YoutubeContent(benchSource(SourceTypes::youtube), QMarginsF(20, 0, 20, 0), benchNotebook());
    return viewOf(view, view->transcript());
}

void BM_SourceYoutube(benchmark::State& state)
{
    for (auto _ : state) {
        const ViewFigures figures = benchView(makeYoutube);
        state.SetIterationTime(figures.openMs / 1000);
        reportView(state, "video source", figures);
    }
}

// A citation card of the audio source, scrolled to a passage in the middle of the recording.
BenchView makeCard()
{
    Citation citation;
    citation.source_id = 900;
    citation.start = qint64(kSegments / 2) * 4000 + 1000;
    auto* view = new SourceCardAudioContent(citation, benchSource(SourceTypes::audio2), 16, 400);
    return viewOf(view, view->transcript());
}

void BM_SourceCard(benchmark::State& state)
{
    for (auto _ : state) {
        const ViewFigures figures = benchView(makeCard);
        state.SetIterationTime(figures.openMs / 1000);
        reportView(state, "citation card", figures);
    }
}

// The details page's rows: every segment in a list that grows to its rows inside the page's scroll.
BenchView makeDetailsRows()
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    RealtimeTranscript::Options options;
    options.gap = 20;
    options.reverse = false;
    options.showPlayIcon = false;
    options.showSpeaker = true;
    options.scrollable = false;
    auto* rows = new RealtimeTranscript(benchSegments(), std::move(options), content);
    column->addWidget(rows);
    column->addStretch(1);
    scroll->setWidget(content);
    return viewOf(scroll, rows, scroll->verticalScrollBar());
}

void BM_SourceDetailsRows(benchmark::State& state)
{
    for (auto _ : state) {
        const ViewFigures figures = benchView(makeDetailsRows);
        state.SetIterationTime(figures.openMs / 1000);
        reportView(state, "details page rows", figures);
    }
}

// The notebook page's source pane with no notes yet: the transcript under the player, cut to
// what fits the window.
BenchView makeBriefOf(const SourceModel& source)
{
    SourceDetailsBriefParams params;
    params.isNotesEmpty = true;
    params.source = source;
    params.notebook = benchNotebook();
    params.notebook.snippet.reset();
    params.sources = { params.source };
    params.insets = QMargins(16, 0, 16, 0);
    auto* page = new QScrollArea;
    page->setWidgetResizable(true);
    auto* brief = new SourceDetailsBrief(std::move(params));
    page->setWidget(brief);
    return { std::unique_ptr<QWidget>(page), page->viewport(), page->verticalScrollBar(), nullptr };
}

void BM_SourceBrief(benchmark::State& state)
{
    // The same pane over a one-minute recording: what the pane costs whatever its transcript.
    static const SourceModel minute = [] {
        SourceModel source = makeBenchSource(SourceTypes::audio2);
        source.id = 901;
        SourceTraits::setLazyAudioTranscripts(source, benchSegments().mid(0, 15), false);
        return source;
    }();
    for (auto _ : state) {
        const ViewFigures figures = benchView([] { return makeBriefOf(benchSource(SourceTypes::audio2)); });
        const ViewFigures short_ = benchView([] { return makeBriefOf(minute); });
        state.SetIterationTime(figures.openMs / 1000);
        reportView(state, "source pane", figures);
        state.counters["open_one_minute_ms"] = short_.openMs;
        state.counters["open_one_minute_ratio"] = figures.openMs / std::max(short_.openMs, 1e-3);
    }
}

} // namespace

BENCHMARK(BM_LiveTranscript)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SourceAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SourceYoutube)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SourceCard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SourceDetailsRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SourceBrief)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    IAudioPlayer::setFactoryForTests([] { return std::make_unique<BenchPlayer>(); });
    const int status = runViewBenchmarks(argc, argv, [] {
        benchSegments();
        referenceRows();
        benchSource(SourceTypes::audio2);
        benchSource(SourceTypes::youtube);
    });
    return benchgoals::exitStatus(status);
}
