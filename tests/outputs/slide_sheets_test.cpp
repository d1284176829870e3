// The option sheets of slide decks, infographics and blogs and the outline editors: what they
// answer, their catalogues' order, the instruction area's measurement and their pictures.
#include "study_fixture.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_navigator_utils.h"
#include "notes/templates/outline_section.h"
#include "notes/templates/template_page.h"
#include "outputs/slides/blog_config_sheet.h"
#include "outputs/slides/outline_sheets.h"
#include "outputs/slides/slide_config_sheet.h"
#include "support/offscreen.h"
#include "support/snapshot.h"
#include "ui_kit/controls/collapsed_text_field.h"
#include "ui_kit/controls/t_inputs.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/sheets/config_sheet.h"
#include "ui_kit/sheets/option_sheets.h"
#include "ui_kit/widgets/w_text.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>

using namespace studytest;
using Section = SlideConfigSheet::Section;

namespace {

// Lets the snapshot test create a dark switcher without touching stored settings: reading finds no
// mode and saving does nothing.
class SlideSheetModeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString&) override { return std::nullopt; }
    void saveText(const QString&, const QString&) override { }
};

// Keeps the order of the options, so that comparing the result with a list checks the display
// order as well as the ids.
QStringList slideSheetIds(const QList<WOptionItem>& options)
{
    QStringList ids;
    for (const WOptionItem& option : options)
        ids.append(option.id);
    return ids;
}

// Empty both when no overlay is requested and when the current one is of another kind, so a
// comparison with a text fails in either case.
std::optional<QString> slideSheetToast()
{
    const std::optional<WOverlayRequest> request = WLoadingOverlay::instance().currentRequest();
    if (!request || request->kind != WOverlayRequest::Kind::toast)
        return std::nullopt;
    return request->text;
}

class SlideSheetsTest : public StudyFixture {
protected:
    // Returns a visible T, the last one if there are several, and null if the wait gives up.
    // Skipping hidden candidates matters because a closed sheet can remain a child of the
    // navigator for a while.
    template <class T> T* shown()
    {
        T* view = nullptr;
        waitUntil([&] {
            advance(16);
            view = nullptr;
            for (T* candidate : navigator->findChildren<T*>())
                if (candidate->isVisible())
                    view = candidate;
            return view != nullptr;
        });
        return view;
    }
    // Answers the open options sheet with `id`, or dismisses it with none.
    void answerOptions(std::optional<QString> id)
    {
        // A QPointer, because the sheet may be deleted while it closes; the wait at the end then
        // sees null and not a dangling address.
        QPointer<OptionsSheet> options = shown<OptionsSheet>();
        // A fatal failure leaves only this helper; the calling test carries on after it.
        ASSERT_TRUE(options);
        // With an id the pop carries it as the sheet's result. Without one the sheet closes with
        // no result, which callers treat as a dismissal.
        if (id)
            WNavigatorUtils::safePop(options, QVariant(*id));
        else
            WNavigatorUtils::safePop(options);
        // Returning only once the sheet is gone or hidden keeps the next shown<OptionsSheet>()
        // from picking up this one again.
        ASSERT_TRUE(waitUntil([&] {
            advance(16);
            return options.isNull() || !options->isVisible();
        }, 5000));
    }
};

} // namespace

TEST_F(SlideSheetsTest, ContinueAnswersTheProductDefaultsADismissalNothing)
{
    for (const bool infographic : { false, true }) {
        // Names the product in each failure message, as both passes run the same lines.
        SCOPED_TRACE(infographic ? "infographic" : "slide deck");
        auto answering = SlideConfigSheet::show(host, infographic);
        SlideConfigSheet* sheet = shown<SlideConfigSheet>();
        ASSERT_TRUE(sheet);
        sheet->submit();
        const std::optional<SlideConfigSheet::Options> map = await(std::move(answering));
        ASSERT_TRUE(map);
        // The two products differ only in type and count; the other defaults are shared, even
        // those a product has no selector for. An ordered_json keeps its keys in insertion order
        // and compares them in that order, so the order of the answer is pinned too.
        const nlohmann::ordered_json expected = {
            { "type", infographic ? 4 : 1 },
            { "count", infographic ? 1 : 5 },
            { "length", "short" },
            { "density", "standard" },
            { "theme", "minimalist" },
            { "format", "brief" },
            { "input", "" },
            { "orientation", "vertical" },
        };
        EXPECT_EQ(*map, expected);
        // Time for the first sheet to close before the same kind is shown again.
        advance(400);

        auto dismissed = SlideConfigSheet::show(host, infographic);
        sheet = shown<SlideConfigSheet>();
        ASSERT_TRUE(sheet);
        WNavigatorUtils::safePop(sheet);
        EXPECT_FALSE(await(std::move(dismissed)));
        advance(400);
    }
}

TEST_F(SlideSheetsTest, ChoicesGoIntoTheMapAndADismissedOptionsSheetKeepsThem)
{
    EnglishTexts english;
    SlideConfigSheet deck(false, host);
    // A sheet has selectors only for the sections of its own product: select() gives null for the
    // ratio on a slide deck, so callers have to know the kind before they use the result.
    EXPECT_TRUE(deck.select(Section::theme));
    EXPECT_FALSE(deck.select(Section::ratio));

    // One choice of page count sets two entries of the map: the number under "count" and a word
    // under "length".
    struct Case {
        const char* id;
        qint64 count;
        const char* length;
    };
    for (const Case& c : { Case { "8", 8, "medium" }, Case { "10", 10, "long" } }) {
        // The order matters: choose() stays pending until the options sheet is answered, so it is
        // started first, then answered, and awaited last.
        auto choosing = deck.choose(Section::pageCount);
        answerOptions(QString::fromLatin1(c.id));
        await(std::move(choosing));
        EXPECT_EQ(deck.data()["count"], c.count);
        EXPECT_EQ(deck.data()["length"], c.length);
    }
    // The label shows a range while the map holds its lower figure, 10.
    EXPECT_EQ(deck.select(Section::pageCount)->findChild<WText*>()->text(), QStringLiteral("10-12 slides"));

    auto dismissed = deck.choose(Section::pageCount);
    answerOptions(std::nullopt);
    await(std::move(dismissed));
    // Still the 10 from the last round of the loop: a dismissal must not fall back to the default
    // of 5.
    EXPECT_EQ(deck.data()["count"], 10);

    auto theme = deck.choose(Section::theme);
    // Fetched here to read its marked option before answerOptions() looks up the same sheet and
    // closes it.
    OptionsSheet* options = shown<OptionsSheet>();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->selected(), QStringLiteral("minimalist")) << "the current choice is marked";
    answerOptions(QStringLiteral("warmth"));
    await(std::move(theme));
    EXPECT_EQ(deck.data()["theme"], "warmth");
    EXPECT_EQ(deck.select(Section::theme)->findChild<WText*>()->text(), wTr(Msg::sheetSlideConfigThemeWarmth));

    SlideConfigSheet infographic(true, host);
    // The ratio section writes to the key "orientation", so the section's name does not lead to
    // the entry in the map.
    auto ratio = infographic.choose(Section::ratio);
    answerOptions(QStringLiteral("square"));
    await(std::move(ratio));
    auto density = infographic.choose(Section::density);
    answerOptions(QStringLiteral("detailed"));
    await(std::move(density));
    EXPECT_EQ(infographic.data()["orientation"], "square");
    EXPECT_EQ(infographic.data()["density"], "detailed");
    EXPECT_EQ(infographic.data()["count"], 1) << "what an infographic does not edit still travels";

    // Blanks only: an empty instruction; text is kept trimmed.
    infographic.document()->setPlainText(QStringLiteral("  \n "));
    // The map is up to date as soon as the document changes; no submit is needed.
    EXPECT_EQ(infographic.data()["input"], "");
    infographic.document()->setPlainText(QStringLiteral(" Use blue "));
    EXPECT_EQ(infographic.data()["input"], "Use blue");
}

TEST_F(SlideSheetsTest, CataloguesKeepTheirOrderOrSortByTranslatedLabel)
{
    EnglishTexts english;
    // The ids are pinned exactly as spelled because they are what goes into the answered map.
    EXPECT_EQ(slideSheetIds(SlideConfigSheet::options(Section::theme)),
        (QStringList { "minimalist", "mckinsy", "warmth", "morden" }));
    EXPECT_EQ(slideSheetIds(SlideConfigSheet::options(Section::format)),
        (QStringList { "brief", "data_driven", "instructional", "narrative" }));
    EXPECT_EQ(slideSheetIds(SlideConfigSheet::options(Section::ratio)),
        (QStringList { "horizontal", "square", "vertical" }));
    EXPECT_EQ(slideSheetIds(SlideConfigSheet::options(Section::density)),
        (QStringList { "concise", "standard", "detailed" }));
    EXPECT_EQ(slideSheetIds(SlideConfigSheet::options(Section::pageCount)), (QStringList { "5", "8", "10" }));
    EXPECT_EQ(SlideConfigSheet::options(Section::pageCount).first().name, QStringLiteral("4-6 slides"));
    // An unknown value stands for the first option in display order.
    EXPECT_EQ(SlideConfigSheet::currentOf(SlideConfigSheet::options(Section::format), "nope").id, "brief");
    EXPECT_EQ(SlideConfigSheet::currentOf(SlideConfigSheet::options(Section::ratio), "nope").id, "horizontal");
    // Only the offered counts have a length. A 7 is not rounded to its neighbour 8 but gives
    // nothing.
    EXPECT_EQ(SlideConfigSheet::lengthOfCount("8"), QStringLiteral("medium"));
    EXPECT_FALSE(SlideConfigSheet::lengthOfCount("7"));

    // German: themes by their translated names too, compared as code units.
    QCoro::waitFor(WI18n::instance().setLocale(WLocale(QStringLiteral("de"), QStringLiteral("DE"))));
    const QList<WOptionItem> themes = SlideConfigSheet::options(Section::theme);
    EXPECT_EQ(slideSheetIds(themes), (QStringList { "mckinsy", "minimalist", "morden", "warmth" }));
    // Each name is compared with the one before it, hence the start at 1. The result must be
    // strictly below zero, so two equal names would fail too.
    for (int i = 1; i < themes.size(); ++i)
        EXPECT_LT(QString::compare(themes[i - 1].name, themes[i].name), 0);
    // The second option is the one with the id "8"; the order of the counts is the same as in
    // English.
    EXPECT_EQ(SlideConfigSheet::options(Section::pageCount).at(1).name, QStringLiteral("7-8 Folien"));
}

TEST_F(SlideSheetsTest, TheInstructionAreaIsMeasured200MsAfterTheFirstFrame)
{
    EnglishTexts english;
    auto answering = SlideConfigSheet::show(host, false);
    SlideConfigSheet* sheet = shown<SlideConfigSheet>();
    ASSERT_TRUE(sheet);
    // Zero means not measured yet. If shown() finds the sheet on its first pass, 16 ms have gone
    // by; the next step makes 166, still short of 200, and the one after it 266.
    EXPECT_EQ(sheet->measuredHeight(), 0);
    advance(150);
    EXPECT_EQ(sheet->measuredHeight(), 0) << "not before 200 ms";
    advance(100);
    ASSERT_GT(sheet->measuredHeight(), 0);
    // The measured height is the distance between two marker widgets. Both are mapped to the sheet
    // so that the subtraction holds whatever their parents are, and one pixel is allowed for
    // rounding.
    const int top = sheet->topMarker()->mapTo(sheet, QPoint()).y();
    const int bottom = sheet->bottomMarker()->mapTo(sheet, QPoint()).y();
    EXPECT_NEAR(sheet->measuredHeight(), bottom - top, 1);

    // The expanded field gets the measured height less the title line and the fixed insets.
    const WTextStyle& style = myTextTheme().titleLargeHighlight();
    // The style's height is a multiple of its font size. If the style sets neither, 1.3 * 16 gives
    // a line of 20.8; with a vertical scale of 1, the field for a measured 300 is then 300 - 94 -
    // 20.8 = 185.2.
    const double line = style.height.value_or(1.3) * style.fontSize.value_or(16);
    EXPECT_DOUBLE_EQ(SlideConfigSheet::fieldHeightFor(300), 300 - 94 * WScreenUtil::instance().h(1) - line);
    sheet->instruction()->expand();
    // The expanded field needs a frame to be laid out before its position and size can be read.
    advance(16);
    ASSERT_TRUE(sheet->instruction()->field());
    EXPECT_TRUE(sheet->instruction()->field()->isVisible());
    const QRect field(sheet->instruction()->field()->mapTo(sheet, QPoint()), sheet->instruction()->field()->size());
    EXPECT_LE(field.bottom(), sheet->height()) << "the field stays inside the sheet";
    // At least three lines of text have to fit, so a field squeezed to a sliver fails even though
    // it lies inside the sheet.
    EXPECT_GE(field.height(), 3 * sheet->instruction()->field()->fontMetrics().lineSpacing());
    EXPECT_FALSE(testsupport::writeSnapshot(navigator.get(), QStringLiteral("slide_config_sheet_deck_expanded_light")).isNull());
    // The sheet is dismissed and its task awaited so that nothing is left pending when the test
    // ends.
    WNavigatorUtils::safePop(sheet);
    EXPECT_FALSE(await(std::move(answering)));
}

TEST_F(SlideSheetsTest, BlogSheetAnswersItsDefaultsAndTheChosenCards)
{
    auto answering = BlogConfigSheet::show(host);
    BlogConfigSheet* sheet = shown<BlogConfigSheet>();
    ASSERT_TRUE(sheet);
    // This order also fixes the index used further down, where card 2 is "academic".
    EXPECT_EQ(sheet->styleGrid()->ids(), (QStringList { "professional", "witty", "academic", "storytelling" }));
    sheet->submit();
    std::optional<BlogConfigSheet::Options> map = await(std::move(answering));
    ASSERT_TRUE(map);
    // Submitting untouched answers the first card of the grid and the shortest length. A blog's
    // map has just these three keys.
    EXPECT_EQ(*map, (nlohmann::ordered_json { { "format", "professional" }, { "length", "short" }, { "input", "" } }));
    advance(400);

    answering = BlogConfigSheet::show(host);
    sheet = shown<BlogConfigSheet>();
    ASSERT_TRUE(sheet);
    // A real click at the card's centre checks the way from the mouse to the map, which calling a
    // setter would skip.
    QWidget* academic = sheet->styleGrid()->cards().at(2);
    QTest::mouseClick(academic, Qt::LeftButton, {}, academic->rect().center());
    // The third chip, which answers "long".
    QWidget* longest = sheet->lengthRow()->chips().at(2);
    QTest::mouseClick(longest, Qt::LeftButton, {}, longest->rect().center());
    sheet->document()->setPlainText(QStringLiteral("  For students "));
    advance(16);
    sheet->submit();
    map = await(std::move(answering));
    ASSERT_TRUE(map);
    EXPECT_EQ(*map, (nlohmann::ordered_json { { "format", "academic" }, { "length", "long" }, { "input", "For students" } }));
}

TEST_F(SlideSheetsTest, OutlineSheetsRefuseBlankTextAndJoinTheSlides)
{
    // Each text is trimmed, blank ones are dropped and the rest are joined by line breaks: three
    // entries become the two lines "a" and "b". If all are blank the result is empty, the case
    // that submit() refuses further down.
    EXPECT_EQ(OutlineListSheet::joined({ "a", "  ", " b " }), QStringLiteral("a\nb"));
    EXPECT_EQ(OutlineListSheet::joined({ " ", "" }), QString());

    auto editing = OutlineSheet::show(host, QString());
    OutlineSheet* sheet = shown<OutlineSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->field()->placeholderText(), wTr(Msg::sheetOutlineTitle));
    // Spaces and a line break: the text is not empty, but it has to count as missing.
    sheet->field()->setPlainText(QStringLiteral("   \n "));
    sheet->submit();
    EXPECT_EQ(slideSheetToast(), wTr(Msg::commonTextIsRequired));
    EXPECT_TRUE(sheet->isVisible()) << "stays open";
    // The same sheet is used after the refusal, and its task is still pending. Only the ends are
    // trimmed; the line break between the two entries stays.
    sheet->field()->setPlainText(QStringLiteral("  1. Intro\n2. End \n"));
    sheet->submit();
    EXPECT_EQ(await(std::move(editing)), QStringLiteral("1. Intro\n2. End"));
    // A long step, so that the toast of the refused submit is gone before the later check for the
    // same text.
    advance(4000);

    auto listing = OutlineListSheet::show(host, { "a", "  ", " b " });
    OutlineListSheet* list = shown<OutlineListSheet>();
    ASSERT_TRUE(list);
    // The blank slide still gets its own section and can be filled in; it is dropped only when the
    // texts are joined.
    ASSERT_EQ(list->sections().size(), 3);
    // slideCaption() counts from zero, while the caption shown counts from one: the first section
    // below reads as slide "1".
    EXPECT_EQ(list->sections().at(2)->caption()->text(), OutlineSection::slideCaption(2));
    list->submit();
    EXPECT_EQ(await(std::move(listing)), QStringLiteral("a\nb"));
    advance(4000);

    auto blank = OutlineListSheet::show(host, { "one" });
    list = shown<OutlineListSheet>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->sections().size(), 1);
    EXPECT_EQ(list->sections().first()->caption()->text(), wTr(Msg::sheetOutlineSlideX, { { "x", "1" } }));
    // Blanks the only slide, so nothing remains to join and the submit has to be refused.
    list->sections().first()->field()->setPlainText(QStringLiteral("  "));
    list->submit();
    EXPECT_EQ(slideSheetToast(), wTr(Msg::commonTextIsRequired));
    EXPECT_TRUE(list->isVisible());
    WNavigatorUtils::safePop(list);
    EXPECT_FALSE(await(std::move(blank)));
}

TEST_F(SlideSheetsTest, OutlineSheetsOpenAtTheirOwnHeightAlongTheWindowsFoot)
{
    // Shown over a window, as the publish flow shows them: never a strip at the bottom edge.
    navigator->resize(1000, 760);
    // Shared by both editors. A fatal assertion inside leaves only the lambda, so the test still
    // goes on to close the sheet.
    const auto check = [&](QWidget* sheet) {
        ASSERT_TRUE(sheet);
        const QRect area = navigator->rect();
        // Mapped to the navigator, so the sheet and the window area are compared in one coordinate
        // system.
        const QRect placed(sheet->mapTo(navigator.get(), QPoint()), sheet->size());
        EXPECT_GE(placed.height(), sheet->minimumHeight());
        EXPECT_GE(placed.height(), 400);
        // QRect::bottom() is the last row inside, 759 for a height of 760. The sheet's top may
        // therefore be at 359 at the lowest, and its bottom has to be exactly 759.
        EXPECT_LE(placed.top(), area.bottom() - 400);
        EXPECT_EQ(placed.bottom(), area.bottom());
        EXPECT_GE(placed.top(), area.top());
        // The generate button lies inside the sheet, clear of its bottom edge.
        auto* generate = sheet->findChild<QWidget*>(QStringLiteral("generate"));
        ASSERT_TRUE(generate);
        // The button's rectangle is in the sheet's coordinates, to match sheet->rect(). The height
        // check catches a button that lies inside but has been squashed flat.
        const QRect button(generate->mapTo(sheet, QPoint()), generate->size());
        EXPECT_TRUE(sheet->rect().contains(button));
        EXPECT_GT(button.height(), 20);
    };
    auto editing = OutlineSheet::show(host, QStringLiteral("1. Introduction\n2. Key points\n3. Summary"));
    OutlineSheet* sheet = shown<OutlineSheet>();
    check(sheet);
    WNavigatorUtils::safePop(sheet);
    EXPECT_FALSE(await(std::move(editing)));
    // Lets the first editor finish closing before the second one is opened and measured.
    advance(4000);

    auto listing = OutlineListSheet::show(host, { "Introduction", "Key points", "Summary" });
    OutlineListSheet* list = shown<OutlineListSheet>();
    check(list);
    WNavigatorUtils::safePop(list);
    EXPECT_FALSE(await(std::move(listing)));
}

TEST_F(SlideSheetsTest, Snapshots)
{
    EnglishTexts english;
    // Outlives the loop body, so the dark theme holds for every sheet of the second pass; in the
    // light pass it is still null.
    std::unique_ptr<WThemeModeSwitcher> dark;
    for (const bool isDark : { false, true }) {
        if (isDark)
            dark = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<SlideSheetModeStore>());
        const QString mode = isDark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const bool infographic : { false, true }) {
            SlideConfigSheet sheet(infographic);
            testsupport::showOffscreen(&sheet, QSize(560, 720));
            // Longer than the 200 ms after which the instruction area is measured, so the height
            // is known when the snapshot is taken.
            advance(250);
            EXPECT_GT(sheet.measuredHeight(), 0);
            EXPECT_EQ(sheet.frame()->sheet()->titleView()->text(),
                infographic ? QStringLiteral("Infographic") : QStringLiteral("Slide deck"));
            EXPECT_EQ(sheet.frame()->sheet()->buttonText(), QStringLiteral("Continue"));
            EXPECT_EQ(sheet.frame()->padding().left(), 16_w);
            // Every selector spans the content's width at one x.
            const QList<Section> sections = infographic ? QList<Section> { Section::ratio, Section::density }
                                                        : QList<Section> { Section::theme, Section::pageCount, Section::format };
            // The banner's left edge is the reference that the selectors are compared with.
            const int x = sheet.banner()->mapTo(&sheet, QPoint()).x();
            // The banner's picture is the app's own: shown, not a grey box.
            auto* picture = sheet.banner()->findChild<WImage*>(QStringLiteral("bannerImage"));
            // Fatal when the banner has no such image, as its state is read next.
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->state(), WImage::State::loaded);
            // Only sections of this product are listed, since select() gives null for the others
            // and its result is used unchecked.
            for (const Section section : sections)
                EXPECT_EQ(sheet.select(section)->mapTo(&sheet, QPoint()).x(), x);
            const QString name = QStringLiteral("slide_config_sheet_%1_%2").arg(infographic ? "infographic" : "deck", mode);
            EXPECT_FALSE(testsupport::writeSnapshot(&sheet, name, QSize(560, 720)).isNull());
        }
        {
            // The surrounding braces destroy this sheet before the next one is built, so the
            // sheets shown offscreen do not overlap in time.
            BlogConfigSheet blog;
            testsupport::showOffscreen(&blog, QSize(560, 640));
            advance(16);
            EXPECT_EQ(blog.styleGrid()->cards().size(), 4);
            EXPECT_EQ(blog.lengthRow()->chips().size(), 3);
            EXPECT_FALSE(testsupport::writeSnapshot(&blog, QStringLiteral("blog_config_sheet_") + mode, QSize(560, 640)).isNull());
        }
        {
            OutlineSheet outline(QStringLiteral("1. Why the launch slipped\n2. What we changed\n3. Next steps"));
            testsupport::showOffscreen(&outline, QSize(560, 520));
            advance(16);
            // This editor takes its look from the page background colour, resolved anew in each
            // pass, so the dark pass compares with the dark theme's colour.
            EXPECT_EQ(outline.frame()->look(), CommonSheet::resolveLook(myColorTheme().pageBackground));
            EXPECT_FALSE(testsupport::writeSnapshot(&outline, QStringLiteral("outline_sheet_") + mode, QSize(560, 520)).isNull());
        }
        {
            // The last slide is empty, so the picture also covers a section without text.
            OutlineListSheet list({ "Why the launch slipped", "What we changed", "" });
            testsupport::showOffscreen(&list, QSize(560, 620));
            advance(16);
            // The button floats over the list's foot, inside the sheet.
            const QRect button(list.generateButton()->mapTo(&list, QPoint()), list.generateButton()->size());
            EXPECT_LE(button.bottom(), list.height());
            // At a height of 620 the button has to start below 310, which rules out one placed
            // after the first slide instead of at the foot.
            EXPECT_GT(button.top(), list.height() / 2);
            EXPECT_FALSE(
                testsupport::writeSnapshot(&list, QStringLiteral("outline_list_sheet_") + mode, QSize(560, 620)).isNull());
        }
    }
}
