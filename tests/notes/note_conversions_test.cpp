/*
 * Pins the exact text that notes of several kinds turn into when copied, shared as plain text,
 * exported as HTML or laid out for a PDF. A note is parsed from JSON, passed to a conversion and
 * compared with a literal. The fake converter tags the Markdown it is given, which shows which
 * form was asked for and with what text; two tests install the real one instead. The results also
 * depend on the mounted configuration, for the header, and on the notebook's first source, for
 * time links.
 */
#include "data/extensions/note_model_extension.h"
#include "export/export_install.h"
#include "export/md_to_html_utils.h"
#include "notes/model/note_text_conversions.h"
#include "notes_fixture.h"
#include "sources/video/w_youtube_utils.h"
#include "support/code_fence_cases.h"

using namespace notestest;
namespace N = NoteModelExtension;

namespace {

// The header expected while the configuration carries no copy_header. The blank line belongs to
// it, so expected texts are built by plain joining.
const QString kHeader = QStringLiteral("Created with Ostrel\n\n");
// Quiz options and card answers reach the PDF Markdown inside raw HTML paragraphs, which is why a
// less-than sign is expected escaped there but unescaped in the copy and plain forms.
const QString kQuizP = QStringLiteral("<p class=\"wp-item wp-quiz-item\">");
const QString kFlashP = QStringLiteral("<p class=\"wp-item wp-flash-item\">");

// One note with its expected forms. The copy is held without its header, and pdfBlocks is empty
// for the kinds other than quiz.
struct Golden {
    const char* name;
    const char* note;
    QString copy;
    QString plain;
    QString pdfMarkdown; // with watermark
    QList<QStringList> pdfBlocks;
};

// Answers are zero-based indexes: 0 becomes A, 2 becomes C, and a missing answer counts as 0.
// Index 12 is M in the copy but BC in the plain and PDF forms, which matches its digits 1 and 2
// read one by one. A podcast line takes the voice named for its speaker, nova for the second, and
// Alloy where none is given. In the PDF Markdown the header shows only for the podcast and the
// short video. A Markdown fence around a text note is dropped from the copy and kept in the other
// two.
QList<Golden> goldenTable()
{
    return {
        { "quiz, answers A and C",
            R"({"stat":2,"quiz_list":[{"question":"What?","answer":0,"options":["a < b","c"]},)"
            R"({"question":"Next?","answer":2,"options":["x","y","z"]}]})",
            QStringLiteral("1. A\nQ: What?\n  A. a < b\n  B. c\n\n\n2. C\nQ: Next?\n  A. x\n  B. y\n  C. z\n"),
            QStringLiteral("1. What?\nA. a < b\nB. c\n\n2. Next?\nA. x\nB. y\nC. z\n\nThe answer is A,C\n"),
            QStringLiteral("**1. What?**\n\n") + kQuizP + QStringLiteral("A. a &lt; b</p>") + kQuizP
                + QStringLiteral("B. c</p>\n\n**2. Next?**\n\n") + kQuizP + QStringLiteral("A. x</p>") + kQuizP
                + QStringLiteral("B. y</p>") + kQuizP + QStringLiteral("C. z</p>\n\n**The answer is A,C**\n"),
            { { QStringLiteral("*1. What?*"), QStringLiteral("a) a < b\nb) c"), QString(), QStringLiteral("*2. Next?*"),
                  QStringLiteral("a) x\nb) y\nc) z") },
                { QStringLiteral("*Answer Key:*"), QStringLiteral("1. a\n2. c") } } },
        { "quiz, answer index 12", R"({"stat":2,"quiz_list":[{"question":"Far?","answer":12,"options":["o"]}]})",
            QStringLiteral("1. M\nQ: Far?\n  A. o\n"), QStringLiteral("1. Far?\nA. o\n\nThe answer is BC\n"),
            QStringLiteral("**1. Far?**\n\n") + kQuizP + QStringLiteral("A. o</p>\n\n**The answer is BC**\n"),
            { { QStringLiteral("*1. Far?*"), QStringLiteral("a) o") },
                { QStringLiteral("*Answer Key:*"), QStringLiteral("1. bc") } } },
        { "quiz item without answer or options", R"({"stat":2,"quiz_list":[{"question":"Q"}]})",
            QStringLiteral("1. A\nQ: Q\n\n"), QStringLiteral("1. Q\n\nThe answer is A\n"),
            QStringLiteral("**1. Q**\n\n**The answer is A**\n"),
            { { QStringLiteral("*1. Q*"), QString() }, { QStringLiteral("*Answer Key:*"), QStringLiteral("1. a") } } },
        { "flash cards",
            R"({"stat":4,"flash_list":[{"question":"Front","answer":"x < y"},{"question":"F2","answer":"B2"}]})",
            QStringLiteral("1.\nQ: Front\nA: x < y\n\n2.\nQ: F2\nA: B2"),
            QStringLiteral("1. Front\nx < y\n\n2. F2\nB2"),
            QStringLiteral("**1. Front**\n\n") + kFlashP + QStringLiteral("x &lt; y</p>\n\n**2. F2**\n\n") + kFlashP
                + QStringLiteral("B2</p>"),
            {} },
        { "to-do", R"({"stat":128,"todo_list":[{"title":"Buy a < b","is_complete":true},{"title":"Call"}]})",
            QStringLiteral("- [x]: Buy a < b\n- [ ]: Call"), QStringLiteral("- [x]: Buy a < b\n- [ ]: Call"),
            QStringLiteral("- [x] <p>Buy a &lt; b</p>\n- [ ] <p>Call</p>"), {} },
        { "podcast",
            R"({"stat":8192,"podcast":{"speaker_2_voice":"nova","transcript_list":["speaker-1: Hello","speaker-2: Hi"]}})",
            QStringLiteral("Alloy:\nHello\n\nnova:\nHi"), QStringLiteral("Alloy:\nHello\n\nnova:\nHi"),
            kHeader + QStringLiteral("Alloy:\nHello\n\nnova:\nHi"), {} },
        { "short video", R"({"stat":32768,"brainrot":{"summary":"A clip"}})", QStringLiteral("A clip"),
            QStringLiteral("A clip"), kHeader + QStringLiteral("A clip"), {} },
        { "text in a markdown fence", R"({"stat":8,"data":{"answer":"```markdown\n# Title\nBody\n```"}})",
            QStringLiteral("\n# Title\nBody\n"), QStringLiteral("```markdown\n# Title\nBody\n```"),
            QStringLiteral("```markdown\n# Title\nBody\n```"), {} },
    };
}

} // namespace

class NoteConversionsTest : public NotesTest {
protected:
    void SetUp() override
    {
        NotesTest::SetUp();
        installFake<OutputServices, FakeOutputServices>();
        // Kept so that a test can make the converter fail or read which calls reached it.
        m_export = installFake<ExportServices, FakeExportServices>();
    }
    std::shared_ptr<FakeExportServices> m_export;
};

TEST_F(NoteConversionsTest, GoldenTable)
{
    for (const Golden& g : goldenTable()) {
        NoteModel n = note(g.note);
        EXPECT_EQ(NoteSharing::getContentToCopy(n), g.copy) << g.name;
        EXPECT_EQ(NoteSharing::getContentToCopy(n, true), kHeader + g.copy) << g.name;
        EXPECT_EQ(NoteSharing::toPlainText(n), g.plain) << g.name;
        EXPECT_EQ(NoteSharing::toPdfMarkdown(n, true), g.pdfMarkdown) << g.name;
        EXPECT_EQ(NoteSharing::toPdfPlainText(n), g.pdfBlocks) << g.name;
    }
}

TEST_F(NoteConversionsTest, WatermarkHeaderComesFromTheConfiguration)
{
    // A note without text leaves the header alone in the result, so the comparison shows exactly
    // what the configuration changes.
    NoteModel empty = note(R"({"stat":8})");
    EXPECT_EQ(NoteSharing::getContentToCopy(empty, true), kHeader);
    mountConfig(json(R"({"copy_header":"Made here"})"));
    // The configured text comes without line breaks; the conversion adds the blank line itself.
    EXPECT_EQ(NoteSharing::getContentToCopy(empty, true), QStringLiteral("Made here\n\n"));
}

TEST_F(NoteConversionsTest, HtmlFormsSkipListsAndSwallowFailures)
{
    NoteModel todo = note(R"({"stat":128,"todo_list":[{"title":"a"}]})");
    NoteModel quiz = note(R"({"stat":2,"quiz_list":[{"question":"q"}]})");
    NoteModel flash = note(R"({"stat":4,"flash_list":[{"question":"q"}]})");
    NoteModel empty = note(R"({"stat":8})");
    for (NoteModel* none : { &todo, &quiz, &flash, &empty }) {
        EXPECT_EQ(testsupport::await(NoteSharing::getContentToCopyHtml(*none)), std::nullopt);
        EXPECT_EQ(testsupport::await(NoteSharing::getContentToExportHtml(*none, false)), std::nullopt);
    }
    // The four notes are turned away before any conversion: the fake converter was not called
    // once.
    EXPECT_TRUE(m_export->calls.isEmpty());

    NoteModel text = note(R"({"stat":8,"data":{"answer":"**Hi**"}})");
    // The fake's inline and sheet marks tell the copy form from the export form; the flag on the
    // export adds the header to the Markdown before it is converted.
    EXPECT_EQ(testsupport::await(NoteSharing::getContentToCopyHtml(text)), QStringLiteral("<inline>**Hi**"));
    EXPECT_EQ(testsupport::await(NoteSharing::getContentToExportHtml(text, true)),
        QStringLiteral("<sheet>") + kHeader + "**Hi**");
    EXPECT_EQ(testsupport::await(NoteSharing::getContentToExportHtml(text, false)), QStringLiteral("<sheet>**Hi**"));

    // A failing converter must surface as nullopt, not as an exception out of the awaited task.
    m_export->fail = true;
    EXPECT_EQ(testsupport::await(NoteSharing::getContentToCopyHtml(text)), std::nullopt);
    EXPECT_EQ(testsupport::await(NoteSharing::getContentToExportHtml(text, true)), std::nullopt);

    // No converter installed: the default fails and the note goes as plain text.
    Services::resetForTests();
    EXPECT_EQ(testsupport::await(NoteSharing::getContentToCopyHtml(text)), std::nullopt);
}

TEST_F(NoteConversionsTest, TableNotesOfAVideoNotebookLinkTheirTimes)
{
    auto sources = installFake<SourceServices, FakeSourceServices>();
    const QString url = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
    SourceModel video = SourceModel::fromJson(json(R"({"id":1,"nid":3,"type":"youtube2","payload":{}})"));
    // The JSON gives an empty payload so that this dereference has an object to write to. The
    // address must be the same one normalize receives, or the expected links would differ.
    video.payload->url = url;
    sources->firstSources.insert(3, video);
    const QString text = QStringLiteral("| 1 | [(01:15)](00:00) |");
    const QString linked = WYoutubeUtils::instance().normalize(text, url);
    // Without this check the equalities below could hold with text that was left unlinked.
    ASSERT_NE(linked, text);

    auto textNote = [&text](const char* stat) {
        NoteModel n = note(stat);
        N::setLazyContent(n, text);
        return n;
    };
    // Stat 520 is 512 plus the 8 that the summary note further down uses alone, so the extra bit
    // is what separates the table kind here.
    NoteModel table = textNote(R"({"stat":520,"nid":3})");
    EXPECT_EQ(NoteSharing::getContentToCopy(table), linked);
    EXPECT_EQ(NoteSharing::toPlainText(table), linked);
    EXPECT_EQ(NoteSharing::toPdfMarkdown(table, false), linked);

    // Another kind, another notebook, or a first source that is not a video keeps the text.
    NoteModel summary = textNote(R"({"stat":8,"nid":3})");
    EXPECT_EQ(NoteSharing::getContentToCopy(summary), text);
    NoteModel elsewhere = textNote(R"({"stat":520,"nid":4})");
    EXPECT_EQ(NoteSharing::getContentToCopy(elsewhere), text);
    SourceModel audio = video;
    audio.type = QStringLiteral("audio2");
    // The table note itself is unchanged, so the different result shows that the first source is
    // looked up again for a later call.
    sources->firstSources.insert(3, audio);
    EXPECT_EQ(NoteSharing::getContentToCopy(table), text);
}

// With the export subsystem installed the copy HTML comes from the real converter.
TEST_F(NoteConversionsTest, InstalledExportConvertsTheCopyText)
{
    // Takes the place of the fake converter from SetUp, whose tagged echo would contain neither
    // the wrapper class nor escaped text.
    exporting::install();
    NoteModel text = note(R"({"stat":8,"data":{"answer":"# Plan\n\n- a < b"}})");
    const std::optional<QString> inlineHtml = testsupport::await(NoteSharing::getContentToCopyHtml(text));
    ASSERT_TRUE(inlineHtml);
    EXPECT_TRUE(inlineHtml->contains(QStringLiteral("markdown-body")));
    EXPECT_TRUE(inlineHtml->contains(QStringLiteral("Plan")));
    EXPECT_TRUE(inlineHtml->contains(QStringLiteral("a &lt; b")));
    const std::optional<QString> page = testsupport::await(NoteSharing::getContentToExportHtml(text, true));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->contains(QStringLiteral("Created with Ostrel")));
    EXPECT_TRUE(page->contains(QStringLiteral("<style")));
}

// The plain text goes without code fences; every HTML form shows the code as code.
TEST_F(NoteConversionsTest, EveryHtmlFormKeepsFencedCode)
{
    exporting::install();
    auto summary = [](const QString& markdown) {
        NoteModel n = note(R"({"stat":8})");
        N::setLazyContent(n, markdown);
        return n;
    };
    testsupport::expectCodeFencesKept("copy HTML", [&](const QString& markdown) {
        return testsupport::await(NoteSharing::getContentToCopyHtml(summary(markdown))).value_or(QString());
    });
    testsupport::expectCodeFencesKept("export HTML", [&](const QString& markdown) {
        return testsupport::await(NoteSharing::getContentToExportHtml(summary(markdown), true)).value_or(QString());
    });
    // The PDF is drawn from the HTML of its Markdown; a short video's text goes there as copied.
    testsupport::expectCodeFencesKept("PDF of a short video", [&](const QString& markdown) {
        // Built as a JSON value and dumped, since line breaks in the case's Markdown need escaping
        // inside the summary. The dumped string lives until the call to note returns.
        const Json payload { { "stat", 32768 }, { "brainrot", { { "summary", markdown.toStdString() } } } };
        NoteModel n = note(payload.dump().c_str());
        return QString::fromStdString(MdToHtmlUtils::toHtmlText(NoteSharing::toPdfMarkdown(n, true), false));
    });
    for (const testsupport::CodeFenceCase& c : testsupport::codeFenceCases()) {
        NoteModel n = summary(c.markdown());
        EXPECT_FALSE(NoteSharing::getContentToCopy(n).contains(QStringLiteral("```"))) << c.name;
    }
}
