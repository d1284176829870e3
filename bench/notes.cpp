// Cost of a note's server and store maps: a 60,000-character text note (the configured answer
// limit, so the server map collapses and cuts) and a long to-do note, each way. The reference is
// the JSON text round trip of the same map (nlohmann's dump and parse), measured in the same run:
// the record's own codec, which only moves the fields between the record and the map, may cost at
// most that much again (goal: at most 1x the text round trip each way). A to-do note's map holds
// its list as JSON text, so its round trip is measured against that text's own round trip, and may
// cost it once more (at most 2x).
#include "bench_run.h"
#include "data/extensions/note_model_extension.h"
#include "kit/w_json.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>

#include <string>

namespace {

namespace N = NoteModelExtension;

constexpr double kNotesCodecGoal = 1.0;

// Paragraphs of words with a double space now and then, as generated answers have.
QString longAnswer(int length)
{
    QString text;
    text.reserve(length + 64);
    int word = 0;
    while (text.size() < length) {
        text += QStringLiteral("word%1").arg(word % 97);
        text += (++word % 13 == 0) ? QStringLiteral("  ")
                                   : (word % 41 == 0 ? QStringLiteral("\n\n") : QStringLiteral(" "));
    }
    text.truncate(length);
    return text;
}

NoteModel textNote(int length)
{
    NoteModel note;
    note.id = 1;
    note.nid = 2;
    note.stat = 8;
    N::setLazyContent(note, longAnswer(length));
    return note;
}

NoteModel todoNote(int items)
{
    NoteModel note;
    note.id = 1;
    note.stat = 0x80;
    QList<TodoModel> list;
    for (int i = 0; i < items; ++i) {
        TodoModel item;
        item.title = QStringLiteral("Follow up on item %1 with the team").arg(i);
        item.is_complete = i % 3 == 0;
        list.append(item);
    }
    N::setLazyTodoList(note, list);
    return note;
}

// The note as the store holds it: the answer decoded once and kept on the record.
void BM_TextNoteToRequest(benchmark::State& state)
{
    NoteModel note = textNote(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(N::toRequest(note, 60000));
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_TextNoteToRequest)->Arg(60000)->Unit(benchmark::kMicrosecond);

void BM_TextNoteToStoreMap(benchmark::State& state)
{
    NoteModel note = textNote(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(N::toStoreMap(note));
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_TextNoteToStoreMap)->Arg(60000)->Unit(benchmark::kMicrosecond);

// A server answer back into a note, and its first read of the answer.
void BM_TextNoteFromRequest(benchmark::State& state)
{
    NoteModel source = textNote(int(state.range(0)));
    const nlohmann::ordered_json map = N::toStoreMap(source);
    for (auto _ : state) {
        NoteModel note = N::fromRequest(map);
        benchmark::DoNotOptimize(N::lazyContent(note));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_TextNoteFromRequest)->Arg(60000)->Unit(benchmark::kMicrosecond);

// The reference: the text note's store map written as JSON text and parsed back.
void BM_TextNoteJsonText(benchmark::State& state)
{
    NoteModel note = textNote(int(state.range(0)));
    const nlohmann::ordered_json map = N::toStoreMap(note);
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(map.dump()));
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_TextNoteJsonText)->Arg(60000)->Unit(benchmark::kMicrosecond);

void BM_TodoNoteRoundTrip(benchmark::State& state)
{
    NoteModel source = todoNote(int(state.range(0)));
    for (auto _ : state) {
        NoteModel note = N::fromRequest(N::toRequest(source, 60000));
        benchmark::DoNotOptimize(N::lazyTodoList(note));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TodoNoteRoundTrip)->Arg(500)->Unit(benchmark::kMicrosecond);

// The reference for a to-do note: the JSON text work its map holds, done with the JSON library
// alone. The list travels as JSON text inside the map, each item itself the JSON text of a
// [title, done] pair, so a round trip writes every pair and the list, and parses them back.
void BM_TodoNoteJsonText(benchmark::State& state)
{
    const NoteModel note = todoNote(int(state.range(0)));
    for (auto _ : state) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const TodoModel& item : note.todo_list)
            list.push_back(nlohmann::ordered_json::array({ item.title->toStdString(), *item.is_complete }).dump());
        const std::string text = list.dump();
        std::vector<std::pair<std::string, bool>> items;
        for (const nlohmann::ordered_json& packed : nlohmann::ordered_json::parse(text)) {
            const nlohmann::ordered_json pair = nlohmann::ordered_json::parse(packed.get_ref<const std::string&>());
            items.emplace_back(pair.at(0).get<std::string>(), pair.at(1).get<bool>());
        }
        benchmark::DoNotOptimize(items);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TodoNoteJsonText)->Arg(500)->Unit(benchmark::kMicrosecond);

void checkNotesGoals()
{
    const auto ratio = [](const std::string& what, const char* name, const char* reference) {
        benchgoals::ratioAtMost(what + ", against its JSON text round trip", name, reference, kNotesCodecGoal);
    };
    ratio("60,000-character note to its server map", "BM_TextNoteToRequest", "BM_TextNoteJsonText");
    ratio("60,000-character note to its store map", "BM_TextNoteToStoreMap", "BM_TextNoteJsonText");
    ratio("60,000-character note from its map", "BM_TextNoteFromRequest", "BM_TextNoteJsonText");
    // Both ways at once, and the reference is the JSON text work itself: the codec may add as much again.
    benchgoals::ratioAtMost("500-item to-do note to its map and back, against its JSON text written and parsed",
        "BM_TodoNoteRoundTrip", "BM_TodoNoteJsonText", 2 * kNotesCodecGoal);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int status = runSpecifiedBenchmarks(argc, argv);
    checkNotesGoals();
    return benchgoals::exitStatus(status);
}
