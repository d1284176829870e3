// Quiz and flash-card decks of 50 and 500 items, offscreen in a 960x720 window, against their goals:
// - open: the page built, laid out and its first frame painted. A deck builds only the card shown
//   and its neighbours, so opening 500 costs at most 1.2 times opening 50 (quiz and flash pages
//   alike). The sizes and a bare window of the same size (shown and painted the same way,
//   "bare_ms") take turns within each round; medians of the rounds, in the GUI thread's running
//   time (the wall-clock medians are printed beside).
// - flip: every frame of a flash card's turn, from the tap (which takes the pictures of the two
//   faces) to the card at rest, each frame's clock step and paint. Goal: every frame under 8 ms.
//   Measured in the thread's CPU time (what the machine's other processes take does not count;
//   the wall time is reported beside it), each frame's least over the rounds (the same frames in
//   the same order every round); against the frame of the card at rest repainted ("rest_ms").
// - page move: the deck jumped to the next card as the pagination does (the new neighbours built,
//   the far card released) and painted; 500 at most 1.2 times 50, a bare window's repaint beside.
// A missed goal makes the executable exit with 1.
#include "bench_views.h"

#include "data/db/db_tables.h"
#include "data/extensions/note_model_extension.h"
#include "kit/db/w_db.h"
#include "kit/ui/w_ui_animation.h"
#include "kit/ui/w_ui_clock.h"
#include "outputs/study/flash_card.h"
#include "outputs/study/flash_page.h"
#include "outputs/study/quiz_page.h"
#include "ui_kit/scroll/w_slidable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

const QSize kWindow(960, 720);
constexpr double kOpenGrowthGoal = 1.2;
constexpr double kFlipFrameGoalMs = 8.0;
constexpr int kOpenRounds = 11;
constexpr int kFlipRounds = 9;
constexpr int kMoveRounds = 60;
const std::vector<int> kSizes { 50, 500 };

NoteModel benchNote(const char* kind)
{
    NoteModel note;
    note.id = 1;
    note.title = QStringLiteral("Cell biology");
    note.is_local = true;
    NoteModelExtension::setStatByType(note, QString::fromLatin1(kind));
    return note;
}

QList<QuizModel> benchQuestions(int count)
{
    QList<QuizModel> items;
    for (int i = 0; i < count; ++i) {
        QuizModel item;
        item.question = QStringLiteral("Question %1: which organelle produces most of the cell's energy?").arg(i);
        item.answer = i % 4;
        item.options = { "The nucleus", "The mitochondrion", "The ribosome", "The Golgi apparatus" };
        items.append(item);
    }
    return items;
}

QList<FlashModel> benchCards(int count)
{
    QList<FlashModel> cards;
    for (int i = 0; i < count; ++i) {
        FlashModel card;
        card.question = QStringLiteral("What does part %1 of the cell do?").arg(i);
        card.answer = QStringLiteral("It keeps the cell's contents together and controls what enters and leaves.");
        cards.append(card);
    }
    return cards;
}

struct Span {
    double wallMs = 0;
    double cpuMs = 0;
};

class SpanClock {
public:
    SpanClock()
        : m_cpu(benchThreadCpuMs())
    {
        m_wall.start();
    }
    Span elapsed() const { return { double(m_wall.nsecsElapsed()) / 1e6, benchThreadCpuMs() - m_cpu }; }

private:
    QElapsedTimer m_wall;
    double m_cpu;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// What the event loop does up to the painted frame: posted events, deletions, then the window's
// paint of what changed.
void paintFrame(QWidget* window)
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
}

// Deletes what the last measurement left, so that the next one starts from the same state.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

template <class Page> std::unique_ptr<Page> openPage(const char* kind, int count);

template <> std::unique_ptr<QuizPage> openPage<QuizPage>(const char* kind, int count)
{
    return std::make_unique<QuizPage>(benchNote(kind), benchQuestions(count));
}

template <> std::unique_ptr<FlashPage> openPage<FlashPage>(const char* kind, int count)
{
    return std::make_unique<FlashPage>(benchNote(kind), benchCards(count));
}

// Built, shown, laid out and painted once: the first frame.
template <class Page> Span openMs(const char* kind, int count)
{
    const SpanClock clock;
    std::unique_ptr<Page> page = openPage<Page>(kind, count);
    page->resize(kWindow);
    page->show();
    QCoreApplication::processEvents();
    page->repaint();
    const Span span = clock.elapsed();
    page.reset();
    settle();
    return span;
}

Span bareOpenMs()
{
    const SpanClock clock;
    auto window = std::make_unique<QWidget>();
    window->resize(kWindow);
    window->setAutoFillBackground(true);
    window->show();
    QCoreApplication::processEvents();
    window->repaint();
    const Span span = clock.elapsed();
    window.reset();
    settle();
    return span;
}

struct OpenFigures {
    std::map<int, double> quizMs; // GUI thread CPU
    std::map<int, double> flashMs;
    std::map<int, double> quizWallMs;
    std::map<int, double> flashWallMs;
    double bareMs = 0;
};
OpenFigures g_open;

void BM_OpenDeck(benchmark::State& state)
{
    std::map<int, std::vector<double>> quiz;
    std::map<int, std::vector<double>> flash;
    std::map<int, std::vector<double>> quizWall;
    std::map<int, std::vector<double>> flashWall;
    std::vector<double> bare;
    for (auto _ : state) {
        for (int round = 0; round < kOpenRounds; ++round) {
            bare.push_back(bareOpenMs().cpuMs);
            for (int size : kSizes) {
                const Span quizOpen = openMs<QuizPage>("quiz", size);
                const Span flashOpen = openMs<FlashPage>("flash", size);
                quiz[size].push_back(quizOpen.cpuMs);
                quizWall[size].push_back(quizOpen.wallMs);
                flash[size].push_back(flashOpen.cpuMs);
                flashWall[size].push_back(flashOpen.wallMs);
            }
        }
        state.SetIterationTime(median(quiz[500]) / 1000.0);
    }
    g_open.bareMs = median(bare);
    state.counters["bare_ms"] = g_open.bareMs;
    for (int size : kSizes) {
        g_open.quizMs[size] = median(quiz[size]);
        g_open.flashMs[size] = median(flash[size]);
        g_open.quizWallMs[size] = median(quizWall[size]);
        g_open.flashWallMs[size] = median(flashWall[size]);
        state.counters[QStringLiteral("quiz_ms_%1").arg(size).toStdString()] = g_open.quizMs[size];
        state.counters[QStringLiteral("flash_ms_%1").arg(size).toStdString()] = g_open.flashMs[size];
    }
    state.counters["quiz_x_500_over_50"] = g_open.quizMs[500] / g_open.quizMs[50];
    state.counters["flash_x_500_over_50"] = g_open.flashMs[500] / g_open.flashMs[50];
}
BENCHMARK(BM_OpenDeck)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

struct FlipFigures {
    double longestCpuMs = -1; // the longest frame, each frame's least over the rounds
    double longestWallMs = 0; // the longest frame of any round, wall time
    double medianCpuMs = 0;
    double restCpuMs = 0;
    int frames = 0;
};
std::map<int, FlipFigures> g_flip;

// One turn of the card on the kit's manual clock: the tap's frame, then one frame per clock step
// until the card rests. Each frame's span.
std::vector<Span> flipFrames(QWidget* window, FlashCard* card)
{
    std::vector<Span> frames;
    {
        const SpanClock clock;
        card->handleFlip();
        paintFrame(window);
        frames.push_back(clock.elapsed());
    }
    while (card->isFlipping()) {
        const SpanClock clock;
        WUiClock::instance().advance(WUiAnimation::kFrameMs);
        paintFrame(window);
        frames.push_back(clock.elapsed());
    }
    return frames;
}

void BM_FlipFrame(benchmark::State& state)
{
    const int count = int(state.range(0));
    WUiClock::instance().setManual(true);
    FlipFigures figures;
    {
        FlashPage page(benchNote("flash"), benchCards(count));
        page.resize(kWindow);
        page.show();
        QCoreApplication::processEvents();
        page.repaint();
        FlashCard* card = page.cardAt(0);
        for (auto _ : state) {
            std::vector<double> leastCpu;
            std::vector<double> rest;
            bool samePath = true;
            for (int round = 0; round < kFlipRounds && card; ++round) {
                const std::vector<Span> frames = flipFrames(&page, card);
                if (round == 0)
                    leastCpu.assign(frames.size(), 1e9);
                samePath = samePath && frames.size() == leastCpu.size();
                for (size_t i = 0; i < frames.size(); ++i) {
                    if (samePath)
                        leastCpu[i] = std::min(leastCpu[i], frames[i].cpuMs);
                    figures.longestWallMs = std::max(figures.longestWallMs, frames[i].wallMs);
                }
                // The card at rest repainted: the reference frame.
                const SpanClock clock;
                card->update();
                paintFrame(&page);
                rest.push_back(clock.elapsed().cpuMs);
            }
            figures.frames = int(leastCpu.size());
            if (samePath && !leastCpu.empty())
                figures.longestCpuMs = *std::max_element(leastCpu.begin(), leastCpu.end());
            figures.medianCpuMs = median(leastCpu);
            figures.restCpuMs = median(rest);
            state.SetIterationTime(std::max(0.0, figures.longestCpuMs) / 1000.0);
        }
    }
    settle();
    WUiClock::instance().setManual(false);
    g_flip[count] = figures;
    state.counters["frames"] = figures.frames;
    state.counters["longest_cpu_ms"] = figures.longestCpuMs;
    state.counters["median_cpu_ms"] = figures.medianCpuMs;
    state.counters["longest_wall_ms"] = figures.longestWallMs;
    state.counters["rest_ms"] = figures.restCpuMs;
    state.counters["x_rest"] = figures.restCpuMs > 0 ? figures.longestCpuMs / figures.restCpuMs : 0;
}
BENCHMARK(BM_FlipFrame)->Arg(50)->Arg(500)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

struct MoveFigures {
    double medianMs = 0;
    double longestMs = 0;
    double bareMs = 0;
};
std::map<int, MoveFigures> g_move;

void BM_PageMove(benchmark::State& state)
{
    const int count = int(state.range(0));
    MoveFigures figures;
    {
        QuizPage page(benchNote("quiz"), benchQuestions(count));
        page.resize(kWindow);
        page.show();
        QCoreApplication::processEvents();
        page.repaint();
        QWidget bare;
        bare.resize(kWindow);
        bare.setAutoFillBackground(true);
        bare.show();
        QCoreApplication::processEvents();
        std::vector<double> moves;
        std::vector<double> bareFrames;
        int target = 0;
        for (auto _ : state) {
            for (int round = 0; round < kMoveRounds; ++round) {
                target = (target + 1) % count;
                {
                    const SpanClock clock;
                    page.deck()->controller()->jumpToPage(target);
                    paintFrame(&page);
                    moves.push_back(clock.elapsed().cpuMs);
                }
                const SpanClock clock;
                bare.update();
                paintFrame(&bare);
                bareFrames.push_back(clock.elapsed().cpuMs);
            }
            state.SetIterationTime(median(moves) / 1000.0);
        }
        figures.medianMs = median(moves);
        figures.longestMs = moves.empty() ? 0 : *std::max_element(moves.begin(), moves.end());
        figures.bareMs = median(bareFrames);
    }
    settle();
    g_move[count] = figures;
    state.counters["median_cpu_ms"] = figures.medianMs;
    state.counters["longest_cpu_ms"] = figures.longestMs;
    state.counters["bare_ms"] = figures.bareMs;
    state.counters["x_bare"] = figures.bareMs > 0 ? figures.medianMs / figures.bareMs : 0;
}
BENCHMARK(BM_PageMove)->Arg(50)->Arg(500)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The local database the pins are read from; fonts, images and the theme loaded once before
// anything is measured.
void warmUp()
{
    static QTemporaryDir dir;
    static WDb db;
    QCoro::waitFor(db.init(dir.filePath(QStringLiteral("local.db")), dbTables()));
    WDb::setInstance(&db);
    openMs<QuizPage>("quiz", 50);
    openMs<FlashPage>("flash", 50);
    bareOpenMs();
}

void checkGoals()
{
    const auto open = [&](const char* what, std::map<int, double>& ms, std::map<int, double>& wallMs) {
        if (!ms.count(50) || !ms.count(500))
            return;
        benchgoals::atMost(std::string("opening a ") + what + " deck of 500 against one of 50 (GUI thread CPU)",
            ms[500] / ms[50], kOpenGrowthGoal, "x",
            benchgoals::figure(ms[500]) + " ms and " + benchgoals::figure(ms[50]) + " ms; bare window "
                + benchgoals::figure(g_open.bareMs) + " ms; wall-clock " + benchgoals::figure(wallMs[500])
                + " ms and " + benchgoals::figure(wallMs[50]) + " ms");
    };
    open("quiz", g_open.quizMs, g_open.quizWallMs);
    open("flash", g_open.flashMs, g_open.flashWallMs);
    for (const auto& [count, flip] : g_flip) {
        const std::string what = "longest frame of a flash card's turn, " + std::to_string(count) + " cards (GUI thread CPU)";
        if (flip.longestCpuMs < 0)
            benchgoals::unmeasured(what, "no frame");
        else
            benchgoals::atMost(what, flip.longestCpuMs, kFlipFrameGoalMs, " ms",
                std::to_string(flip.frames) + " frames, median " + benchgoals::figure(flip.medianCpuMs)
                    + " ms, longest wall " + benchgoals::figure(flip.longestWallMs) + " ms, card at rest "
                    + benchgoals::figure(flip.restCpuMs) + " ms");
    }
    if (g_move.count(50) && g_move.count(500))
        benchgoals::atMost("a page move in a deck of 500 against one of 50 (GUI thread CPU)",
            g_move[500].medianMs / g_move[50].medianMs, kOpenGrowthGoal, "x",
            benchgoals::figure(g_move[500].medianMs) + " ms and " + benchgoals::figure(g_move[50].medianMs)
                + " ms; bare window frame " + benchgoals::figure(g_move[50].bareMs) + " ms");
}

} // namespace

int main(int argc, char** argv)
{
    const int status = runViewBenchmarks(argc, argv, warmUp);
    checkGoals();
    return benchgoals::exitStatus(status);
}
