// Notebook cards of the home library for 5,000 notebooks, built and laid out offscreen in one
// column: text, picture, audio and PDF bodies mixed, with a search term. Reported: the time per
// card (built, laid out at the library's card width and painted once), against a plain card of
// three labels (title, body, date) in a column, built, laid out and painted the same way in the
// same run (goal: at most kCardRatioGoal times the plain card's).
#include "bench_views.h"

#include "notebooks/card/t_notebook_card.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <chrono>
#include <functional>

namespace {

constexpr int kNotebooks = 5000;
constexpr double kCardRatioGoal = 8.0;

SourceModel benchSource(int index)
{
    SourceModel source;
    source.id = index;
    source.nid = index;
    switch (index % 4) {
    case 0:
        source.type = QStringLiteral("text2");
        source.content = QStringLiteral("# Meeting %1\nThe team went through the **roadmap**, the hiring plan and the "
                                        "budget for the next quarter, then agreed on the launch date.")
                             .arg(index);
        break;
    case 1:
        source.type = QStringLiteral("image");
        source.source_images = QList<SourceImage> { { QStringLiteral("images/nb_recorder_banner_0.png"), {} },
            { QStringLiteral("images/nb_recorder_banner_1.png"), {} } };
        break;
    case 2:
        source.type = QStringLiteral("audio2");
        source.script = QStringLiteral("Speaker one opened the call.\nSpeaker two talked about the budget and the "
                                       "launch of the mobile app.");
        break;
    default:
        source.type = QStringLiteral("pdf2");
        source.payload = SourceModel::Payload {};
        source.payload->remote_url = QStringLiteral("https://files.example/%1.pdf").arg(index);
        source.payload->thumbnail_url = QStringLiteral("images/nb_recorder_banner_2.png");
        break;
    }
    return source;
}

QList<NotebookServices::NotebookCardParams> benchCards()
{
    QList<NotebookServices::NotebookCardParams> cards;
    for (int i = 0; i < kNotebooks; ++i) {
        NotebookServices::NotebookCardParams card;
        card.searchText = QStringLiteral("budget");
        card.notebook.id = i + 1;
        card.notebook.title = QStringLiteral("Notebook %1 about the quarterly budget review").arg(i);
        card.notebook.stat = i % 7;
        card.notebook.updated_time = WDateTime::fromQDateTime(QDateTime::currentDateTime().addSecs(-60 * i));
        card.firstSource = benchSource(i);
        card.sources = { *card.firstSource };
        cards.append(card);
    }
    return cards;
}

// Each card built by `build`, laid out at the library's card width, painted once and deleted.
void buildCards(benchmark::State& state, const std::function<QWidget*(const NotebookServices::NotebookCardParams&, QWidget*)>& build)
{
    const QList<NotebookServices::NotebookCardParams> cards = benchCards();
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen, true);
    host.resize(360, 400);
    host.show();
    QPixmap canvas(360, 400);
    double total = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        for (const NotebookServices::NotebookCardParams& params : cards) {
            QWidget* card = build(params, &host);
            const int height = card->hasHeightForWidth() ? card->heightForWidth(328) : card->sizeHint().height();
            card->setGeometry(16, 0, 328, std::max(height, 1));
            card->show();
            card->render(&canvas);
            delete card;
        }
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
        state.SetIterationTime(spent.count());
        total += spent.count();
    }
    state.counters["us_per_card"] = total * 1e6 / (double(kNotebooks) * double(state.iterations()));
}

void BM_NotebookCards(benchmark::State& state)
{
    buildCards(state, [](const NotebookServices::NotebookCardParams& params, QWidget* host) {
        return new TNotebookCard(params, host);
    });
}

// The reference: the card's texts as three plain labels in a column.
void BM_PlainLabelCards(benchmark::State& state)
{
    buildCards(state, [](const NotebookServices::NotebookCardParams& params, QWidget* host) {
        auto* card = new QWidget(host);
        auto* column = new QVBoxLayout(card);
        auto* title = new QLabel(params.notebook.title.value_or(QString()));
        title->setWordWrap(true);
        auto* body = new QLabel(params.firstSource && params.firstSource->content ? *params.firstSource->content
                                                                                  : params.notebook.title.value_or(QString()));
        body->setWordWrap(true);
        column->addWidget(title);
        column->addWidget(body);
        column->addWidget(new QLabel(params.notebook.updated_time->toQDateTime().toString()));
        return card;
    });
}

} // namespace

BENCHMARK(BM_PlainLabelCards)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_NotebookCards)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    const int status = runViewBenchmarks(argc, argv);
    benchgoals::ratioAtMost("building, laying out and painting a notebook card, against a card of three labels",
        "BM_NotebookCards", "BM_PlainLabelCards", kCardRatioGoal);
    return benchgoals::exitStatus(status);
}
