// Quiz and flash-card decks of 50 and 500 items, offscreen. Reported: opening a page (built,
// laid out and painted once), one frame of a card's flip, and one page move of the deck. Goals:
// opening 500 at most 1.2 times opening 50 (only the cards near the one shown are built); a
// flip frame under 8 ms.
#include "bench_views.h"

#include "data/extensions/note_model_extension.h"
#include "kit/ui/w_ui_animation.h"
#include "kit/ui/w_ui_clock.h"
#include "outputs/study/flash_card.h"
#include "outputs/study/flash_page.h"
#include "outputs/study/quiz_page.h"
#include "ui_kit/scroll/w_slidable.h"

#include <QCoreApplication>
#include <QPixmap>

#include <chrono>
#include <memory>

namespace {

using BenchClock = std::chrono::steady_clock;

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

void BM_OpenQuizDeck(benchmark::State& state)
{
    const QList<QuizModel> items = benchQuestions(int(state.range(0)));
    const NoteModel note = benchNote("quiz");
    for (auto _ : state) {
        const auto start = BenchClock::now();
        auto page = std::make_unique<QuizPage>(note, items);
        page->resize(960, 720);
        page->show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(page->grab());
        state.SetIterationTime(std::chrono::duration<double>(BenchClock::now() - start).count());
    }
}

void BM_FlipFrame(benchmark::State& state)
{
    WUiClock::instance().setManual(true);
    FlashPage page(benchNote("flash"), benchCards(int(state.range(0))));
    page.resize(960, 720);
    page.show();
    QCoreApplication::processEvents();
    FlashCard* card = page.cardAt(0);
    for (auto _ : state) {
        if (!card->isFlipping())
            card->handleFlip();
        const auto start = BenchClock::now();
        WUiClock::instance().advance(WUiAnimation::kFrameMs);
        benchmark::DoNotOptimize(card->grab());
        state.SetIterationTime(std::chrono::duration<double>(BenchClock::now() - start).count());
    }
    WUiClock::instance().setManual(false);
}

void BM_PageMove(benchmark::State& state)
{
    const int count = int(state.range(0));
    QuizPage page(benchNote("quiz"), benchQuestions(count));
    page.resize(960, 720);
    page.show();
    QCoreApplication::processEvents();
    int target = 0;
    for (auto _ : state) {
        target = (target + 1) % count;
        const auto start = BenchClock::now();
        page.deck()->controller()->jumpToPage(target);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(page.grab());
        state.SetIterationTime(std::chrono::duration<double>(BenchClock::now() - start).count());
    }
}

} // namespace

BENCHMARK(BM_OpenQuizDeck)->Arg(50)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipFrame)->Arg(50)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageMove)->Arg(50)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runViewBenchmarks(argc, argv);
}
