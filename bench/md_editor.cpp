// A keystroke in the Markdown editor page over a 200 KB note, from the key to the page's text,
// the editor's restyling of the changed line included (goal: below one frame, 16 ms).
#include "bench_views.h"

#include "export/editor/markdown_editor_page.h"
#include "export/editor/md_plain_editor.h"
#include "export/editor/w_md_editor_native.h"

#include <benchmark/benchmark.h>

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace {

constexpr double kKeystrokeGoalMs = 16;

// A note of at least `bytes` characters with headings, lists, emphasis, tables, quotes and code.
QString mdEditorNote(qsizetype bytes)
{
    QString text;
    for (int n = 1; text.size() < bytes; ++n) {
        text += QStringLiteral("## Section %1\n\nParagraph %1 with **bold text**, *emphasis* and <u>underline</u> that "
                               "runs on for a while so the line is as long as a real one.\n\n- first point\n- second "
                               "point\n\n| a | b |\n|---|---|\n| %1 | x |\n\n> A remark.\n\n```\ncode %1\n```\n\n")
                    .arg(n);
    }
    return text;
}

void BM_MdEditorKeystroke(benchmark::State& state)
{
    const QString note = mdEditorNote(state.range(0));
    MarkdownEditorPage page(QStringLiteral("Bench"), note, {});
    page.resize(1000, 800);
    page.show();
    QApplication::processEvents();
    auto* editor = qobject_cast<MdPlainEditor*>(page.editor()->channel());
    QPlainTextEdit* text = editor->editor();
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(int(note.size() / 2));
    text->setTextCursor(cursor);
    qsizetype expected = note.size();
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(text, &press);
        ++expected;
        if (page.markdown().size() != expected)
            state.SkipWithError("the page did not get the keystroke");
    }
    state.SetLabel(QStringLiteral("%1 KB").arg(note.size() >> 10).toStdString());
}

} // namespace

BENCHMARK(BM_MdEditorKeystroke)->Arg(200 << 10)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    const int status = runViewBenchmarks(argc, argv);
    if (const std::optional<double> ms = benchgoals::msOf("BM_MdEditorKeystroke/" + std::to_string(200 << 10)))
        benchgoals::atMost("a keystroke in a 200 KB note, restyling included", *ms, kKeystrokeGoalMs, " ms");
    return benchgoals::exitStatus(status);
}
