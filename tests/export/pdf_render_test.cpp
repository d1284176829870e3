// Markdown and plain-text lines to PDF, read back with poppler's tools. Each fixture is rendered
// once and its read-back shared by the tests that look at it.
#include "pdf_fixture.h"

#include "export/pdf/pdf_html_writer.h"
#include "kit/models/w_date_time.h"
#include "support/snapshot.h"

#include <QColor>

#include <algorithm>

#include <map>

using namespace pdftest;

namespace {

constexpr double kRight = PdfDocument::kPageWidth - PdfDocument::kMarginRight;
constexpr double kBottom = PdfDocument::kPageHeight - PdfDocument::kMarginBottom;

QDateTime renderDate()
{
    return WDateTime::local(2025, 3, 4, 9, 30)->toQDateTime();
}

// Renders on first use; the PDFs live as long as the suite.
class PdfRenderTest : public PdfTest {
protected:
    // Beside the snapshots, for a person to look at.
    static QString store()
    {
        const QString dir = QDir(testsupport::snapshotDir()).filePath(QStringLiteral("pdf"));
        QDir().mkpath(dir);
        return dir;
    }

    const PdfReadBack& rendered(const QString& key, const std::function<QCoro::Task<QByteArray>()>& render)
    {
        static std::map<QString, PdfReadBack> done;
        auto found = done.find(key);
        if (found == done.end()) {
            const QByteArray pdf = testsupport::await(render());
            found = done.emplace(key, PdfReadBack::read(pdf, store(), key)).first;
        }
        return found->second;
    }

    // The planning note: title, date and watermark.
    const PdfReadBack& note()
    {
        return rendered(QStringLiteral("note"), [] {
            return MdToPdfUtils::instance().convert(
                readPdfFixture(QStringLiteral("note.md")), renderDate(), QStringLiteral("Weekly review"), true);
        });
    }
    // A short note for paper: no title, no date, no watermark.
    const PdfReadBack& printed()
    {
        return rendered(QStringLiteral("printed"), [] {
            return MdToPdfUtils::instance().convert(
                readPdfFixture(QStringLiteral("short.md")), std::nullopt, std::nullopt, false, true);
        });
    }
    const PdfReadBack& scripts()
    {
        return rendered(QStringLiteral("scripts"), [] {
            return MdToPdfUtils::instance().convert(
                readPdfFixture(QStringLiteral("scripts.md")), std::nullopt, std::nullopt, true);
        });
    }
    // A quiz as two groups of lines: the questions, then the answer key.
    const PdfReadBack& quiz()
    {
        return rendered(QStringLiteral("quiz"), [] {
            const QList<QStringList> pages {
                { QStringLiteral("*1. Which planet is largest?*"), QStringLiteral("a) Mars\nb) Jupiter"), QString(),
                    QStringLiteral("*2. Which gas do plants take in?"),
                    QStringLiteral("a) Oxygen\nb) Carbon dioxide") },
                { QStringLiteral("*Answer Key:*"), QStringLiteral("1. b\n2. b") },
            };
            return MdToPdfUtils::instance().convertPlainText(pages, renderDate(), QStringLiteral("Science quiz"), true);
        });
    }

    // Words outside the page's printable area, with where they are.
    static QStringList outsidePrintableArea(const PdfReadBack& pdf)
    {
        QStringList outside;
        for (const PdfWord& word : pdf.words) {
            const QRectF& box = word.box;
            if (box.left() < PdfDocument::kMarginLeft - 0.5 || box.right() > kRight + 0.5
                || box.bottom() > kBottom + 0.5 || box.top() < 0)
                outside.append(QStringLiteral("%1 (%2,%3)-(%4,%5) p%6")
                                   .arg(word.text)
                                   .arg(box.left())
                                   .arg(box.top())
                                   .arg(box.right())
                                   .arg(box.bottom())
                                   .arg(word.page));
        }
        return outside;
    }

    // Pixels of `image` inside `area` within `tolerance` of `color`.
    static int pixelsNear(const QImage& image, const QRect& area, QColor color, int tolerance = 24)
    {
        int count = 0;
        const QRect inside = area.intersected(image.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (std::abs(pixel.red() - color.red()) <= tolerance
                    && std::abs(pixel.green() - color.green()) <= tolerance
                    && std::abs(pixel.blue() - color.blue()) <= tolerance)
                    ++count;
            }
        }
        return count;
    }
};

} // namespace

TEST_F(PdfRenderTest, ANoteIsA4WithItsHeaderOnPageOneAndTheLinkedFooterOnEveryPage)
{
    const PdfReadBack& pdf = note();
    ASSERT_GE(pdf.pages, 2);
    EXPECT_NEAR(pdf.pageSize.width(), 595.28, 0.01);
    EXPECT_NEAR(pdf.pageSize.height(), 841.89, 0.01);
    ASSERT_EQ(pdf.pageTexts.size(), pdf.pages);

    // Title and date lead the first page (under the 8 pt spacer) and nowhere else.
    EXPECT_EQ(pdf.wordsOn(1).mid(0, 2), QStringList({ "Weekly", "review" }));
    EXPECT_NEAR(pdf.firstWord(QStringLiteral("Weekly"))->box.top(), 40, 3);
    EXPECT_TRUE(pdf.pageTexts.at(0).contains(QStringLiteral("Mar 4, 2025")));
    for (int page = 2; page <= pdf.pages; ++page) {
        EXPECT_FALSE(pdf.pageTexts.at(page - 1).contains(QStringLiteral("Weekly review"))) << page;
        EXPECT_FALSE(pdf.pageTexts.at(page - 1).contains(QStringLiteral("Mar 4, 2025"))) << page;
    }

    // The footer on every page, right-aligned in its bar below the content, linked to the site.
    for (int page = 1; page <= pdf.pages; ++page) {
        EXPECT_TRUE(pdf.pageTexts.at(page - 1).contains(kFooterText)) << page;
        EXPECT_TRUE(pdf.links.contains({ page, kWebsite })) << page;
        const QStringList words = pdf.wordsOn(page);
        ASSERT_FALSE(words.isEmpty());
        EXPECT_EQ(words.last(), QStringLiteral("www.ostrel.test")) << page;
    }
    const std::optional<PdfWord> address = pdf.firstWord(QStringLiteral("www.ostrel.test"));
    ASSERT_TRUE(address);
    EXPECT_NEAR(address->box.right(), kRight, 1);
    EXPECT_GT(address->box.top(), kBottom - PdfDocument::kFooterHeight);
    EXPECT_LT(address->box.bottom(), kBottom);
}

TEST_F(PdfRenderTest, ANotesBlocksReadBackAsTheyWereWritten)
{
    const PdfReadBack& pdf = note();
    const QString text = pdf.text();
    // An ordered list that starts at 3 counts from 3.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("3\\.\\s+Third point stays"))));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("5\\.\\s+Fifth point closes"))));
    // The app's own paragraphs are paragraphs: no tag shows, references are decoded.
    EXPECT_TRUE(text.contains(QStringLiteral("00:01: Welcome everyone to the review")));
    EXPECT_TRUE(text.contains(QStringLiteral("00:07: The budget is <approved>")));
    EXPECT_TRUE(text.contains(QStringLiteral("Send the minutes")));
    EXPECT_TRUE(text.contains(QStringLiteral("Flash answer text")));
    EXPECT_FALSE(text.contains(QStringLiteral("<p")));
    EXPECT_FALSE(text.contains(QStringLiteral("</p>")));
    // A hard break is a new line; a link inside bold keeps its text, on a line of its own.
    EXPECT_TRUE(text.contains(QStringLiteral("hard break\nand this line")));
    EXPECT_TRUE(text.contains(QStringLiteral("A bold run holding\nthe roadmap\ninside")));
    EXPECT_TRUE(pdf.links.contains({ 1, QStringLiteral("https://example.com/roadmap") }));
    // Every face is embedded.
    ASSERT_FALSE(pdf.fonts.isEmpty());
    for (const PdfFontRow& font : pdf.fonts)
        EXPECT_TRUE(font.embedded) << font.name.toStdString();
}

TEST_F(PdfRenderTest, LongAddressesWideTablesAndCodeLinesStayInsideThePrintableArea)
{
    const PdfReadBack& pdf = note();
    // The long address, the table's long words and the code line wrap instead.
    EXPECT_TRUE(pdf.text().contains(QStringLiteral("https://example.com/a/very/long")));
    EXPECT_TRUE(pdf.text().contains(QStringLiteral("Supercalifragilistic")));
    EXPECT_TRUE(pdf.text().contains(QStringLiteral("an indented code line")));
    const QStringList outside = outsidePrintableArea(pdf);
    EXPECT_TRUE(outside.isEmpty()) << outside.join(QStringLiteral("\n")).toStdString();
}

TEST_F(PdfRenderTest, HeadingCodeFillCheckBoxesAndEmojiShowOnThePage)
{
    const PdfReadBack& pdf = note();
    const QImage page = pdf.page(1, 144);
    ASSERT_FALSE(page.isNull());
    auto at = [](const QRectF& points, double grow = 0) {
        return QRectF(points.adjusted(-grow, -grow, grow, grow).topLeft() * 2,
            points.adjusted(-grow, -grow, grow, grow).bottomRight() * 2)
            .toAlignedRect();
    };

    const std::optional<PdfWord> heading = pdf.firstWord(QStringLiteral("Planning"));
    ASSERT_TRUE(heading);
    EXPECT_GT(pixelsNear(page, at(heading->box), QColor(0xEB, 0xA9, 0x07), 20), 40) << "h1 in #EBA907";

    const std::optional<PdfWord> code = pdf.firstWord(QStringLiteral("inline"));
    ASSERT_TRUE(code);
    EXPECT_GT(pixelsNear(page, at(code->box), QColor(0xF2, 0xF2, 0xF1), 2), 100) << "inline code on #f2f2f1";

    // Each task row starts with its box, 12 pt square at the left edge.
    for (const QString& task : { QStringLiteral("Ship"), QStringLiteral("Call") }) {
        const std::optional<PdfWord> word = pdf.firstWord(task);
        ASSERT_TRUE(word) << task.toStdString();
        EXPECT_NEAR(word->box.left(), PdfDocument::kMarginLeft + 20, 1.5) << task.toStdString();
        const QRectF box(PdfDocument::kMarginLeft, word->box.top(), 12, word->box.height());
        EXPECT_GT(pixelsNear(page, at(box), Qt::black, 90), 30) << task.toStdString();
    }

    // The emoji is drawn in colour.
    const std::optional<PdfWord> emoji = pdf.firstWord(QString::fromUtf8("🎉"));
    ASSERT_TRUE(emoji);
    int coloured = 0;
    const QRect area = at(emoji->box, 3).intersected(page.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            coloured += page.pixelColor(x, y).hsvSaturation() > 120 ? 1 : 0;
    }
    EXPECT_GT(coloured, 20);
}

TEST_F(PdfRenderTest, WithoutWatermarkNoFooterAndPaperLeavesRoomAtTheTop)
{
    const PdfReadBack& pdf = printed();
    ASSERT_EQ(pdf.pages, 1);
    EXPECT_FALSE(pdf.text().contains(QStringLiteral("Created with")));
    EXPECT_TRUE(pdf.links.isEmpty());
    // No header block: the content starts under the 32 pt spacer of paper.
    EXPECT_EQ(pdf.wordsOn(1).first(), QStringLiteral("Short"));
    EXPECT_NEAR(pdf.firstWord(QStringLiteral("Short"))->box.top(), 64, 4);
}

TEST_F(PdfRenderTest, EveryScriptRoundTripsWithEmbeddedFaces)
{
    const PdfReadBack& pdf = scripts();
    const QString text = pdf.text();
    // (A vowel sign drawn before its consonant, as in Devanagari "नि", comes back out of order
    // from any PDF text reader: the fixture's Devanagari has none.)
    for (const char* line : { "日本語の会議メモ", "中文会议记录", "한국어 회의록", "नमस्ते दोस्त", "ภาษาไทย", "🎉", "😀" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line;
    // Right-to-left words come back in the order they are drawn.
    QString arabic;
    for (const PdfWord& word : pdf.words)
        arabic += word.text + QLatin1Char(' ');
    for (const char* word : { "مرحبا", "بالعالم" }) {
        const QString logical = QString::fromUtf8(word);
        QString visual = logical;
        std::reverse(visual.begin(), visual.end());
        EXPECT_TRUE(arabic.contains(logical) || text.contains(visual)) << word;
    }
    QStringList faces;
    for (const PdfFontRow& font : pdf.fonts) {
        faces.append(font.name);
        EXPECT_TRUE(font.embedded) << font.name.toStdString();
    }
    const QString names = faces.join(QLatin1Char(' '));
    for (const char* face : { "CJK", "Arabic", "Devanagari", "Thai", "Emoji" })
        EXPECT_TRUE(names.contains(QLatin1String(face))) << face << " in " << names.toStdString();
}

TEST_F(PdfRenderTest, PlainTextGroupsStartNewPagesUnderTheBrandingHeaderOfPageOne)
{
    const PdfReadBack& pdf = quiz();
    ASSERT_EQ(pdf.pages, 2);
    const QString first = pdf.pageTexts.at(0);
    const QString second = pdf.pageTexts.at(1);
    // Page 1: the branding row, then title and date, then the questions.
    EXPECT_EQ(
        pdf.wordsOn(1).mid(0, 6), QStringList({ "Created", "with", "Ostrel", "-", "www.ostrel.test", "Science" }));
    EXPECT_TRUE(first.contains(QStringLiteral("Mar 4, 2025")));
    EXPECT_TRUE(first.contains(QStringLiteral("1. Which planet is largest?\n")));
    EXPECT_TRUE(first.contains(QStringLiteral("2. Which gas do plants take in?")));
    EXPECT_TRUE(first.contains(QStringLiteral("a) Mars\nb) Jupiter")));
    EXPECT_FALSE(first.contains(QLatin1Char('*')));
    // Page 2: the answer key without its asterisks and without the branding row.
    EXPECT_EQ(pdf.wordsOn(2).mid(0, 2), QStringList({ "Answer", "Key:" }));
    EXPECT_FALSE(second.contains(QLatin1Char('*')));
    EXPECT_TRUE(second.contains(QStringLiteral("1. b\n2. b")));
    EXPECT_FALSE(second.contains(QStringLiteral("Science quiz")));
    // The footer on both pages; only the address is a link in the header row.
    for (int page = 1; page <= 2; ++page) {
        EXPECT_TRUE(pdf.pageTexts.at(page - 1).contains(kFooterText)) << page;
        EXPECT_EQ(pdf.wordsOn(page).last(), QStringLiteral("www.ostrel.test")) << page;
    }
    EXPECT_EQ(std::count_if(pdf.links.begin(), pdf.links.end(), [](const auto& link) { return link.first == 1; }), 2);
    // The starred lines are semi-bold.
    EXPECT_TRUE(std::any_of(pdf.fonts.begin(), pdf.fonts.end(),
        [](const PdfFontRow& font) { return font.name.contains(QLatin1String("Semi-Bold")); }));
}

// The longest transcripts still export: a two-hundred-page one, rendered once.
TEST_F(PdfRenderTest, ATwoHundredPageTranscriptExports)
{
    QStringList lines;
    for (int i = 0; i < 6400; ++i)
        lines.append(QStringLiteral("<p>%1:%2: Speaker %3 goes on about item %4 of the agenda.</p>")
                         .arg(i / 60, 2, 10, QLatin1Char('0'))
                         .arg(i % 60, 2, 10, QLatin1Char('0'))
                         .arg(i % 4 + 1)
                         .arg(i));
    const QByteArray bytes = testsupport::await(MdToPdfUtils::instance().convert(
        lines.join(QLatin1Char('\n')), renderDate(), QStringLiteral("Long meeting"), true));
    const QString path = QDir(folder()).filePath(QStringLiteral("long.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const QString info = QString::fromUtf8(runPdfTool(QStringLiteral("pdfinfo"), { path }));
    const int pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    EXPECT_GE(pages, 200);
    const QString last = QString::fromUtf8(runPdfTool(QStringLiteral("pdftotext"),
        { QStringLiteral("-f"), QString::number(pages), QStringLiteral("-l"), QString::number(pages), path,
            QStringLiteral("-") }));
    EXPECT_TRUE(last.contains(QStringLiteral("item 6399 of the agenda")));
    EXPECT_TRUE(last.contains(kFooterText));
    EXPECT_TRUE(leftFolders().isEmpty());
}
