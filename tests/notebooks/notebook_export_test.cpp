/*
 * Checks what a notebook or a single source turns into when it leaves the app as shared text, PDF
 * markdown, transcript HTML, a print job or copied text. Text builders are called directly and
 * compared with golden files or literals. Handlers run through the fixture's share sheet, exporter
 * and printer, which record what they receive, and the recorded value is often compared with the
 * builder's result for the same input. Tests that export the open notebook must fill the note and
 * source stores first. Usage reports are checked separately, since they can arrive after the
 * export itself.
 */
#include "notebook_actions_fixture.h"

#include "data/extensions/note_model_extension.h"
#include "sources/model/source_export_texts.h"
#include "support/golden.h"

using namespace nbactionstest;

namespace {

const char* const kTextSource = R"({"id":500,"nid":50,"type":"text2","content":"Mitosis has four phases."})";
// The start values are seconds chosen to cross format limits: 0, then 65 (one minute five) and
// 3725 (one hour, two minutes, five seconds). The speaker changes only at the last segment.
const char* const kAudioSource = R"({"id":501,"nid":50,"type":"audio2","audio_transcript":[
    {"start":0,"speaker":"Ann","content":"Welcome to the lecture."},
    {"start":65,"speaker":"Ann","content":"Cells divide in two ways."},
    {"start":3725,"speaker":"Ben","content":"Questions?"}]})";
const char* const kImageSource = R"({"id":502,"nid":50,"type":"image","content":"[]"})";

SourceModel exportSourceOf(const char* json)
{
    return SourceModel::fromJson(Json::parse(json));
}

// A video link whose captions carry no sentence marks: one chunk of well over 100 units.
SourceModel captionSource()
{
    Json segments = Json::array();
    // Twelve segments of 30 characters start at 0, 5, up to 55 seconds, 360 characters in total
    // before any joining spaces and without one full stop.
    for (int i = 0; i < 12; ++i)
        segments.push_back({ { "start", i * 5 }, { "content", "and then the cell splits again" } });
    return SourceModel::fromJson(
        { { "id", 503 }, { "nid", 50 }, { "type", "youtube2" }, { "audio_transcript", segments } });
}

// The helpers agree on notebook id 50, which the source constants above use too, so model, notes
// and source belong together.
class NotebookExportTest : public NotebookActionsFixture {
protected:
    // Notebook 50, "Cell biology", with snippet and tags unless asked otherwise.
    NotebookModel cellBiology(bool snippet = true, QStringList tags = { "#Biology", "#Cells" })
    {
        NotebookModel model = notebook(50, QStringLiteral("Cell biology"));
        // The date is fixed because it ends up in the exported document data; a current date would
        // make the expectations change from day to day.
        model.created_time = localTime(2026, 3, 1);
        if (snippet)
            model.snippet = QStringLiteral("How cells divide.");
        // With an empty list the extension is left untouched, while tag_list below is assigned
        // either way.
        if (!tags.isEmpty())
            NotebookModelExtension::setTagList(model, tags);
        model.tag_list = tags;
        return model;
    }

    // Returns the first count notes of a fixed table, so count must stay between 0 and 3. The
    // second note has no title on purpose, which lets the three-note exports cover an untitled
    // note.
    static QList<NoteModel> noteList(int count)
    {
        const struct {
            const char* json;
            const char* text;
        } texts[] = {
            { R"({"id":1,"key":1,"nid":50,"title":"Summary"})", "Cells divide in **two** steps." },
            { R"({"id":2,"key":2,"nid":50})", "- Prophase\n- Metaphase" },
            { R"({"id":3,"key":3,"nid":50,"title":"Key terms"})", "Chromosome: a thread of DNA." },
        };
        QList<NoteModel> notes;
        for (int i = 0; i < count; ++i) {
            NoteModel note = NoteModel::fromJson(Json::parse(texts[i].json));
            NoteModelExtension::setLazyContent(note, QString::fromUtf8(texts[i].text));
            notes.append(note);
        }
        return notes;
    }

    // The notebook open in the note and source stores, as the share sheet leaves them.
    void open(const NotebookModel& model, int noteCount, const char* source)
    {
        // The note store is started before notes are added to it, whereas the source is added
        // before its store starts. A null source skips that step.
        await(notes->start(model, false, false));
        for (const NoteModel& note : noteList(noteCount))
            await(notes->addToLocal(note));
        if (source)
            addSource(source);
        await(sources->start(model, false));
    }
};

} // namespace

TEST_F(NotebookExportTest, TextExportGoldenFiles)
{
    const NotebookModel model = cellBiology();
    // Model and note table stay the same in each case, so the outputs differ only by note count,
    // source and the two flags.
    const auto text = [&](int notesCount, std::optional<SourceModel> source, bool timestamp, bool watermark) {
        return NotebookUtils::fullNotebookText(model, noteList(notesCount), source, timestamp, watermark);
    };
    testsupport::expectGolden(text(1, exportSourceOf(kTextSource), true, true), "notebooks/text_one_note.txt");
    testsupport::expectGolden(text(3, exportSourceOf(kAudioSource), true, true), "notebooks/text_three_notes.txt");
    testsupport::expectGolden(text(1, std::nullopt, true, true), "notebooks/text_without_source.txt");
    testsupport::expectGolden(text(1, exportSourceOf(kAudioSource), false, false), "notebooks/text_no_watermark.txt");
    // An image source has no section of its own.
    EXPECT_EQ(text(1, exportSourceOf(kImageSource), true, true), text(1, std::nullopt, true, true));
}

TEST_F(NotebookExportTest, TextExportSharesTheOpenNotebookAndReportsOncePerRun)
{
    const NotebookModel model = cellBiology();
    open(model, 3, kAudioSource);
    // The handler is given no notes or source, so it has to take them from the open stores. Its
    // last argument is the timestamp flag: false here shows up as timestamp false in the payload,
    // while the watermark stays on.
    await(NotebookUtils::handleExportFullNotebookAsText(host, model, false));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shareSheet->requests.size() == 1; }));
    EXPECT_EQ(shareSheet->requests.front().text,
        NotebookUtils::fullNotebookText(model, notes->list(), exportSourceOf(kAudioSource), false, true));
    EXPECT_EQ(shareSheet->requests.front().subject, QStringLiteral("Cell biology"));

    ASSERT_TRUE(testsupport::waitUntil([&] { return tracks().size() == 1; }));
    // After this reset the second share must reach the sheet again, yet the number of reports has
    // to stay at one.
    WShareUtils::instance().resetForTesting();
    await(NotebookUtils::handleExportFullNotebookAsText(host, model, false));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shareSheet->requests.size() == 2; }));
    // Pending events are run first so that a late second report would be counted; without this the
    // size check could pass too early.
    kittest::drainEvents();
    ASSERT_EQ(tracks().size(), 1);
    EXPECT_EQ(tracks()[0].json.at("type"), "nb_text_share");
    EXPECT_EQ(tracks()[0].json.at("payload"),
        (Json { { "notebook_id", 50 }, { "timestamp", false }, { "watermark", true } }));
}

TEST_F(NotebookExportTest, PdfMarkdownGoldenFilesThroughTheSeam)
{
    const NotebookModel model = cellBiology();
    open(model, 3, kAudioSource);
    // Here the last argument is the watermark flag, unlike in the text handler: false gives
    // withWatermark false, and the payload still says timestamp true.
    await(NotebookUtils::handleExportFullNotebookAsPdf(host, model, false));
    ASSERT_TRUE(testsupport::waitUntil([&] { return exporter->shared.size() == 1; }));
    const RecordedExport::Render sent = exporter->shared.first();
    testsupport::expectGolden(sent.markdown, "notebooks/pdf_full.md");
    EXPECT_EQ(sent.fileName, QStringLiteral("Cell biology.pdf"));
    EXPECT_EQ(sent.title, QStringLiteral("Cell biology"));
    EXPECT_EQ(sent.date, model.created_time->toIso8601String());
    EXPECT_FALSE(sent.withWatermark);
    ASSERT_TRUE(testsupport::waitUntil([&] { return tracks().size() == 1; }));
    EXPECT_EQ(tracks()[0].json.at("type"), "nb_pdf_share");
    EXPECT_EQ(tracks()[0].json.at("payload"),
        (Json { { "notebook_id", 50 }, { "timestamp", true }, { "watermark", false } }));

    // A snippet without tags has no tags paragraph; nothing at all gives the empty text.
    testsupport::expectGolden(
        NotebookUtils::fullNotebookPdfMarkdown(cellBiology(true, {}), {}, std::nullopt, true),
        "notebooks/pdf_snippet_only.md");
    // Qt treats a null and an empty QString as equal, so this accepts either form.
    EXPECT_EQ(NotebookUtils::fullNotebookPdfMarkdown(cellBiology(false, {}), {}, std::nullopt, true), QString());
}

TEST_F(NotebookExportTest, TranscriptPdfTextGoldenFiles)
{
    const SourceModel audio = exportSourceOf(kAudioSource);
    testsupport::expectGolden(NotebookUtils::transcriptPdfText(audio, true), "notebooks/transcript_timed.html");
    testsupport::expectGolden(NotebookUtils::transcriptPdfText(audio, false), "notebooks/transcript_sentences.html");
    // Captions without sentence marks keep their timed lines, with or without the flag.
    const SourceModel captions = captionSource();
    // The flag is false here, and still the timed form is expected, because these captions have no
    // sentences to group by.
    testsupport::expectGolden(
        NotebookUtils::transcriptPdfText(captions, false), "notebooks/transcript_captions.html");
    EXPECT_EQ(NotebookUtils::transcriptPdfText(captions, true), NotebookUtils::transcriptPdfText(captions, false));
    // The same unpunctuated text of a recording is regrouped all the same.
    SourceModel recorded = captions;
    // Only the type changes and the segments stay the same, so the type alone decides between
    // timed lines and regrouping.
    recorded.type = QStringLiteral("audio2");
    EXPECT_TRUE(NotebookUtils::transcriptPdfText(recorded, false).startsWith(QStringLiteral("<p>and then")));
    // The second segment starts at 5 seconds, so 00:05 would appear if the timed lines had been
    // kept.
    EXPECT_FALSE(NotebookUtils::transcriptPdfText(recorded, false).contains(QStringLiteral("00:05")));

    // Content of spaces only counts as no text: the result is empty, without even an empty
    // paragraph.
    SourceModel blank = exportSourceOf(R"({"id":9,"nid":50,"type":"text2","content":"   "})");
    EXPECT_EQ(NotebookUtils::transcriptPdfText(blank, false), QString());
    EXPECT_EQ(NotebookUtils::transcriptPdfText(blank, true), QString());
}

TEST_F(NotebookExportTest, TranscriptExportFallsBackToTheCallersSourceAndClosesItsIndicator)
{
    const NotebookModel model = cellBiology();
    // The stores were not opened in this test, so the source passed in is the one that must be
    // exported. The two flags are timestamp, then watermark.
    await(NotebookUtils::handleExportNotebookTranscriptAsPdf(host, model, exportSourceOf(kAudioSource), true, false));
    ASSERT_TRUE(testsupport::waitUntil([&] { return exporter->shared.size() == 1; }));
    EXPECT_EQ(exporter->shared.first().markdown, NotebookUtils::transcriptPdfText(exportSourceOf(kAudioSource), true));
    EXPECT_FALSE(exporter->shared.first().withWatermark);
    // The indicator may close after the export has been recorded, hence a wait and not a direct
    // check.
    ASSERT_TRUE(testsupport::waitUntil([] { return !WLoadingUtils::isShowing(); }));

    // Printing: rendered for paper, then the panel with the document.
    await(NotebookUtils::handlePrintNotebookTranscript(host, model, exportSourceOf(kAudioSource), false, true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return printer->jobs.size() == 1; }));
    // A single entry, set to true, means that the print run asked for the paper layout and the
    // earlier PDF share added nothing to this list.
    EXPECT_EQ(exporter->printLayouts, (QList<bool> { true }));
    EXPECT_EQ(printer->jobs.front().name, QStringLiteral("Cell biology"));
    EXPECT_EQ(printer->jobs.front().pdf, QByteArray("%PDF-rendered"));
    EXPECT_FALSE(WLoadingUtils::isShowing());
    // Neither the transcript share nor the transcript print may report, so late events are run
    // before the list is checked for being empty.
    kittest::drainEvents();
    EXPECT_TRUE(tracks().isEmpty());
}

TEST_F(NotebookExportTest, PrintReportsAfterThePanelAndAFailedRenderingClosesTheIndicator)
{
    const NotebookModel model = cellBiology();
    open(model, 1, kTextSource);
    // The failed run comes first: the error must be shown, and neither a print job nor a report
    // may follow.
    exporter->fail = true;
    await(NotebookUtils::handlePrintFullNotebook(host, model));
    EXPECT_EQ(overlayText(WOverlayRequest::Kind::error), QStringLiteral("render failed"));
    EXPECT_TRUE(printer->jobs.empty());
    kittest::drainEvents();
    EXPECT_TRUE(tracks().isEmpty());

    exporter->fail = false;
    // The same notebook is printed again with rendering restored, which shows that the failure
    // does not block a later attempt.
    await(NotebookUtils::handlePrintFullNotebook(host, model));
    ASSERT_EQ(printer->jobs.size(), 1u);
    // Printed notes carry no watermark of their own; the document keeps the caller's.
    EXPECT_EQ(exporter->rendered.last().markdown,
        NotebookUtils::fullNotebookPdfMarkdown(model, notes->list(), exportSourceOf(kTextSource), false));
    EXPECT_TRUE(exporter->rendered.last().withWatermark);
    EXPECT_FALSE(WLoadingUtils::isShowing());
    ASSERT_TRUE(testsupport::waitUntil([&] { return tracks().size() == 1; }));
    EXPECT_EQ(tracks()[0].json.at("type"), "nb_print");
    EXPECT_EQ(tracks()[0].json.at("payload"),
        (Json { { "notebook_id", 50 }, { "timestamp", true }, { "watermark", true } }));
}

TEST_F(NotebookExportTest, SourceCopyAndPdfForms)
{
    const SourceModel text = exportSourceOf(R"({"id":1,"nid":2,"type":"text2","content":"Notes"})");
    // This four-argument form leaves out the header line that the one-argument call further down
    // puts in front.
    EXPECT_EQ(SourceTraits::getContentToCopy(text, std::nullopt, true, false), QStringLiteral("Notes"));
    SourceModel empty = text;
    empty.content.reset();
    // An optional without a value never equals QString(), so missing text must still give an empty
    // string. No value at all is the answer for an image source, checked next.
    EXPECT_EQ(SourceTraits::getContentToCopy(empty, std::nullopt, true, false), QString());
    const SourceModel image = exportSourceOf(kImageSource);
    EXPECT_EQ(SourceTraits::getContentToCopy(image), std::nullopt);

    SourceModel speakers = exportSourceOf(kAudioSource);
    // The stored setting applies when the caller passes nullopt; an explicit false overrides it,
    // so the name disappears again.
    speakers.payload = SourceModel::Payload::fromJson({ { "show_speaker_label", true } });
    EXPECT_TRUE(SourceTraits::getContentToCopy(speakers, std::nullopt, true, false)->contains(QStringLiteral("(Ann)")));
    EXPECT_FALSE(SourceTraits::getContentToCopy(speakers, false, true, false)->contains(QStringLiteral("(Ann)")));

    SourceModel two = exportSourceOf(R"({"id":1,"nid":2,"type":"audio2","audio_transcript":[
        {"start":0,"content":"Hello"},{"start":3,"content":"world"}]})");
    // Untimed segments are joined with a space. The third argument set to false drops the heading,
    // which the two-argument calls include.
    EXPECT_EQ(SourceTraits::toPdfMarkdown(two, false, false), QStringLiteral("Hello world"));
    EXPECT_EQ(SourceTraits::toPdfMarkdown(two, true),
        QStringLiteral("# Full transcript\n\n<p>00:00: Hello</p>\n<p>00:03: world</p>"));
    // Plain text has no start times, so asking for timestamps changes nothing but the heading
    // still appears.
    EXPECT_EQ(SourceTraits::toPdfMarkdown(text, true), QStringLiteral("# Full text\n\nNotes"));

    // The header goes above the text with a blank line; without content only the header is left.
    EXPECT_EQ(SourceTraits::getContentToCopy(text), QStringLiteral("Made with Ostrel\n\nNotes"));
    EXPECT_EQ(SourceTraits::getContentToCopy(empty), QStringLiteral("Made with Ostrel"));

    // Images export one line each, in their stored order.
    const SourceModel images = exportSourceOf(R"({"id":3,"nid":2,"type":"image","source_images":[
        {"url":"source/image/c.png"},{"url":"source/image/a.png"},{"url":"source/image/b.png"}]})");
    const QStringList lines = SourceTraits::toPdfMarkdown(images, false, false).split(QLatin1Char('\n'));
    // Stops the test before lines.at(i) could go out of range; a trailing line break would also
    // fail here, as it would add a fourth, empty entry.
    ASSERT_EQ(lines.size(), 3);
    const QStringList names { "c.png", "a.png", "b.png" };
    for (int i = 0; i < 3; ++i) {
        // Labels count from 1 while the list counts from 0, so c.png is image1 and b.png is
        // image3.
        EXPECT_TRUE(lines.at(i).startsWith(QStringLiteral("![image%1](").arg(i + 1))) << lines.at(i).toStdString();
        EXPECT_TRUE(lines.at(i).contains(names.at(i))) << lines.at(i).toStdString();
    }
    EXPECT_TRUE(SourceTraits::toPdfMarkdown(images, false).startsWith(QStringLiteral("# Full images\n\n![image1](")));
}
