// Outside material: nothing active survives in either HTML form or in the view.
#include "export_fixture.h"

#include "export/html/html_node.h"
#include "export/md_to_html_utils.h"
#include "export/pdf/pdf_html_writer.h"
#include "stand_in_server.h"

#include <QRegularExpression>
#include <QTextFragment>

using namespace exporttest;

namespace {

// A target a browser would run or load as something other than a page or mail address.
bool isActiveTarget(QString value)
{
    value.remove(QRegularExpression(QStringLiteral("[\\x00-\\x20\\x7f]")));
    const QRegularExpressionMatch scheme
        = QRegularExpression(QStringLiteral("^([a-zA-Z][a-zA-Z0-9+.-]*):")).match(value);
    if (!scheme.hasMatch())
        return false;
    const QString name = scheme.captured(1).toLower();
    return name != QLatin1String("http") && name != QLatin1String("https") && name != QLatin1String("mailto");
}

class MdHostile : public ViewTest { };

} // namespace

TEST_F(MdHostile, NothingActiveReachesEitherHtmlForm)
{
    const QString note = readFixture(QStringLiteral("hostile.md"));
    ASSERT_FALSE(note.isEmpty());
    const auto document = MdToHtmlUtils::toDocument(note);
    const QSet<HtmlTag> forbidden { HtmlTag::style, HtmlTag::div };
    QStringList targets;
    htmlForEachElement(document->body(), [&](HtmlNode* element) {
        EXPECT_FALSE(forbidden.contains(element->tag())) << element->tagName();
        for (const HtmlAttribute& attribute : element->attributes()) {
            EXPECT_FALSE(QString::fromStdString(attribute.name).startsWith(QStringLiteral("on"), Qt::CaseInsensitive));
            if (attribute.name == "href" || attribute.name == "src") {
                targets.append(QString::fromStdString(attribute.value()));
                EXPECT_FALSE(isActiveTarget(QString::fromStdString(attribute.value()))) << attribute.value();
            }
        }
    });
    // The safe ones are kept.
    EXPECT_TRUE(targets.contains(QStringLiteral("https://safe.example/page")));
    EXPECT_TRUE(targets.contains(QStringLiteral("notes/page.md")));
    EXPECT_TRUE(targets.contains(QStringLiteral("mailto:a@b.example")));
    EXPECT_TRUE(targets.contains(QStringLiteral("https://safe.example/ok")));
    EXPECT_EQ(targets.size(), 4);

    for (const bool inlineStyles : { true, false }) {
        const QString text = QString::fromStdString(MdToHtmlUtils::toHtmlText(note, inlineStyles));
        for (const char* tag :
            { "<script", "<iframe", "<object", "<embed", "<img", "<div onclick", "<a href=\"javascript" })
            EXPECT_FALSE(text.contains(QString::fromLatin1(tag), Qt::CaseInsensitive)) << tag;
        // Only the converter's own style sheet, in the head of the file form.
        EXPECT_EQ(text.count(QStringLiteral("<style"), Qt::CaseInsensitive), inlineStyles ? 0 : 1);
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("<[a-z]+[^>]* on[a-z]+="))));
        // The raw HTML is still there to read, as text.
        EXPECT_TRUE(text.contains(QStringLiteral("&lt;script&gt;alert('block')&lt;/script&gt;")));
        // The underline pair with a handler is not the bare pair: it stays text too.
        EXPECT_TRUE(text.contains(QStringLiteral("&lt;u onclick=\"alert(1)\"&gt;")));
    }
}

TEST_F(MdHostile, TheViewHoldsNoActiveLinkAndNoImage)
{
    const QString note = readFixture(QStringLiteral("hostile.md"));
    MyMarkdown view(note, options());
    QStringList hrefs;
    for (int i = 0; i < view.blockCount(); ++i) {
        for (QTextBlock block = view.blockDocument(i)->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                EXPECT_FALSE(format.isImageFormat());
                if (format.isAnchor()) {
                    hrefs.append(format.anchorHref());
                    EXPECT_FALSE(isActiveTarget(format.anchorHref())) << format.anchorHref().toStdString();
                }
            }
        }
    }
    hrefs.removeDuplicates();
    EXPECT_EQ(hrefs.size(), 4);
    // Images show their alt text.
    EXPECT_TRUE(
        dumpView(view).contains(QStringLiteral("[js image]")) || dumpView(view).contains(QStringLiteral("js image")));
}

TEST_F(MdHostile, RemoteImagesMakeTheViewSendNoRequest)
{
    testserver::StandInServer server;
    ASSERT_TRUE(server.start());
    server.putObject(QStringLiteral("pic.png"), QByteArray("\x89PNG", 4), "image/png");
    const QString base = server.baseUrl();
    const QString note
        = QStringLiteral("![pic](%1/files/pic.png)\n\n<img src=\"%1/files/pic.png\">\n\n"
                         "[![linked](%1/files/pic.png)](%1/page)\n\n| ![cell](%1/files/pic.png) |\n|---|\n| x |")
              .arg(base);
    MyMarkdown view(note, options());
    view.resize(600, 400);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    // Long enough for any request to reach a server on this machine.
    testsupport::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(dumpView(view).contains(QStringLiteral("[pic]")));
}

namespace {

std::string mdHostileRepeat(const char* piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

} // namespace

// Nesting far deeper than the tree is built, and text with nowhere to break a line: the view,
// both HTML forms and the PDF writer still hold the words, as plain text below the depth they build.
TEST_F(MdHostile, DeepNestingDegradesToPlainTextEverywhere)
{
    const struct {
        const char* name;
        std::string note;
    } cases[] = {
        { "a pasted blob", mdHostileRepeat("a", 450000) + " deep words" },
        { "quotes", mdHostileRepeat(">", 100000) + " deep words" },
        { "spaced quotes", mdHostileRepeat("> ", 100000) + "deep words" },
        { "lists", mdHostileRepeat("- ", 50000) + "deep words" },
        { "emphasis", mdHostileRepeat("*a ", 50000) + "deep words" + mdHostileRepeat("*", 50000) },
        { "links", mdHostileRepeat("[", 50000) + "deep words" + mdHostileRepeat("](x)", 50000) },
        { "underline", mdHostileRepeat("<u>", 50000) + "deep words" + mdHostileRepeat("</u>", 50000) },
        { "mixed tags",
            mdHostileRepeat("<u><sub><sup><kbd>", 12500) + "deep words"
                + mdHostileRepeat("</kbd></sup></sub></u>", 12500) },
        { "app paragraph",
            "<p>" + mdHostileRepeat("<strong>", 50000) + "deep words" + mdHostileRepeat("</strong>", 50000) + "</p>" },
        { "open tags", "<p>" + mdHostileRepeat("<", 50000) + "deep words" },
    };
    for (const auto& hostile : cases) {
        SCOPED_TRACE(hostile.name);
        const QString note = QString::fromStdString(hostile.note);
        MyMarkdown view(note, options());
        EXPECT_TRUE(dumpView(view).contains(QStringLiteral("deep words")));
        for (const bool inlineStyles : { false, true })
            EXPECT_NE(MdToHtmlUtils::toHtmlText(note, inlineStyles).find("deep words"), std::string::npos);
        const auto printed = MdToHtmlUtils::toDocument(note, true);
        EXPECT_NE(PdfHtmlWriter().write(printed->body()).find("deep words"), std::string::npos);
    }
}
