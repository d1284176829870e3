/*
 * Checks the template editor: what it refuses, what it saves, how reset and the language sheet
 * behave, and how long its fields may grow. Each editor is pushed as a route over the fixture's
 * host page, and its save callback only records the result, so the page stays open until a test
 * closes it. The tests fill the fields, tap the buttons and then compare the recorded template
 * with what was typed. The outline section's caption, height and length rules are covered here as
 * well.
 */
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "shell/sub_page_alignment.h"
#include "templates_fixture.h"

#include "data/catalog/language_data.h"
#include "notes/templates/outline_section.h"
#include "ui_kit/sheets/option_sheets.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

using namespace templatestest;

namespace {

// Opens editors and collects what they save. The lists start empty for each test, since the
// fixture object is built anew every time.
class TemplatePageTest : public TemplatesFixture {
protected:
    // Shows an editor for `template_` over the page; saves land in `saved`.
    TemplatePage* openPage(std::optional<TemplateModel> template_)
    {
        auto* page = new TemplatePage(std::move(template_), [this](QWidget* context, const TemplateModel& result) {
            saved.append(result);
            contexts.append(context);
        });
        // Watched and not awaited, because the page has to stay open while the test works on it.
        testsupport::watch(navigator->push(new WRoute(page, { .kind = WRouteKind::page })));
        drain();
        return page;
    }

    QList<TemplateModel> saved;
    // Runs parallel to `saved`: the entry at the same index is the widget the callback was given.
    QList<QWidget*> contexts;
};

// An existing template in German. Its language differs from the en-US of a new one, so a test can
// tell whether the template's own language was used.
TemplateModel templatePageExisting()
{
    return TemplateModel::fromJson(Json::parse(R"({"id":12,"uid":7,"title":"Retro","lang":"de-DE","type":"meeting",
        "content":"Summarise","created_time":"2025-01-02T10:00:00","updated_time":"2025-02-03T11:00:00"})"));
}

} // namespace

TEST_F(TemplatePageTest, ABlankTitleOrAnEmptyPromptIsRefusedWithAToast)
{
    TemplatePage* page = openPage(std::nullopt);
    struct Case {
        const char* title;
        const char* prompt;
        QLatin1StringView toast;
    };
    // The title is checked first: with both fields empty, the title's message is the one shown. A
    // title of spaces counts as blank.
    for (const Case& c : { Case { "", "", Msg::pageTemplateTitleCannotEmpty },
             Case { "   ", "Write it", Msg::pageTemplateTitleCannotEmpty },
             Case { "Retro", "", Msg::pageTemplatePromptCannotEmpty } }) {
        SCOPED_TRACE(c.title);
        // Clears the toast of the case before. The first two cases expect the same message, so a
        // leftover would let the second pass without a new refusal.
        WLoadingUtils::dismiss();
        page->titleField()->setText(c.title);
        page->promptField()->setPlainText(c.prompt);
        tap(page->saveButton());
        EXPECT_EQ(toastText(), wTr(c.toast));
    }
    EXPECT_TRUE(saved.isEmpty());
    // A refused save leaves what was typed in the field.
    EXPECT_EQ(page->titleField()->text(), "Retro");
}

TEST_F(TemplatePageTest, ANewTemplateStartsEmptyInEnglishAndSavesTrimmedTitleAndPromptAsTyped)
{
    TemplatePage* page = openPage(std::nullopt);
    EXPECT_TRUE(page->titleField()->text().isEmpty());
    EXPECT_TRUE(page->promptField()->toPlainText().isEmpty());
    EXPECT_EQ(page->templateType(), "");
    EXPECT_EQ(page->languageId(), "en-US");
    EXPECT_EQ(page->languageLabel(), LanguageData::instance().getLanguageById("en-US")->name);
    page->titleField()->setText("  Weekly review ");
    // A prompt of spaces is accepted and kept as it is. Only an empty one is refused, while the
    // title is trimmed.
    page->promptField()->setPlainText("   ");
    tap(page->saveButton());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(contexts.first(), page);
    // No id marks the template as new.
    EXPECT_FALSE(saved[0].id);
    EXPECT_EQ(saved[0].title, "Weekly review");
    EXPECT_EQ(saved[0].content, "   ");
    EXPECT_EQ(saved[0].type, "");
    EXPECT_EQ(saved[0].lang, "en-US");
    // The page stays until its caller closes it.
    EXPECT_EQ(top<TemplatePage>(), page);
    page->closePage();
    drain();
    // Only the host page's route is left.
    EXPECT_EQ(routeCount(), 1);
}

TEST_F(TemplatePageTest, ResetGoesBackToTheTemplatesOwnLanguageWhichMayBeNone)
{
    TemplatePage* page = openPage(std::nullopt);
    page->titleField()->setText("Typed");
    tap(page->resetButton());
    EXPECT_TRUE(page->titleField()->text().isEmpty());
    // A new page opens with en-US, but reset returns to the template's own language, and a new
    // template has none. The page still offers a language entry then, shown under the default
    // label.
    EXPECT_FALSE(page->languageId());
    EXPECT_EQ(page->language()->id, "");
    EXPECT_EQ(page->languageLabel(), wTr(Msg::languageDefaultLanguage));
    page->titleField()->setText("T");
    page->promptField()->setPlainText("P");
    tap(page->saveButton());
    ASSERT_EQ(saved.size(), 1);
    // The missing language is saved as missing and not replaced by en-US.
    EXPECT_FALSE(saved[0].lang);

    // An existing template resets to what it holds.
    TemplatePage* existing = openPage(templatePageExisting());
    existing->titleField()->setText("Other");
    existing->promptField()->setPlainText("Other prompt");
    tap(existing->resetButton());
    EXPECT_EQ(existing->titleField()->text(), "Retro");
    EXPECT_EQ(existing->promptField()->toPlainText(), "Summarise");
    EXPECT_EQ(existing->languageId(), "de-DE");
}

TEST_F(TemplatePageTest, SavingAnExistingTemplateKeepsIdOwnerAndTimes)
{
    const TemplateModel original = templatePageExisting();
    TemplatePage* page = openPage(original);
    EXPECT_EQ(page->titleField()->text(), "Retro");
    EXPECT_EQ(page->languageId(), "de-DE");
    page->promptField()->setPlainText("Summarise briefly");
    tap(page->saveButton());
    ASSERT_EQ(saved.size(), 1);
    // Starts from a full copy and changes only the prompt, so the comparison covers the id, owner,
    // type and times together.
    TemplateModel expected = original;
    expected.content = QStringLiteral("Summarise briefly");
    EXPECT_EQ(saved[0], expected);
}

TEST_F(TemplatePageTest, TheLanguageSheetOffersTheLanguagesWithoutTheDefaultEntry)
{
    TemplatePage* page = openPage(std::nullopt);
    tap(page->languageSelect());
    auto* sheet = top<OptionsSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->selected(), "en-US");
    // Without rows the loop below would check nothing and still pass.
    ASSERT_FALSE(sheet->list()->rows().isEmpty());
    for (const WContainer* row : sheet->list()->rows())
        for (const WText* text : row->findChildren<WText*>())
            EXPECT_NE(text->text(), wTr(Msg::languageDefaultLanguage));
    sheet->select("fr-FR");
    tap(sheet->sheet()->button());
    // The page takes the choice over only after the sheet has closed, so this polls.
    ASSERT_TRUE(waitUntil([&] { return page->languageId() == QStringLiteral("fr-FR"); }));
    EXPECT_EQ(page->languageLabel(), LanguageData::instance().getLanguageById("fr-FR")->name);

    // A dismissed sheet keeps the language.
    tap(page->languageSelect());
    ASSERT_NE(top<OptionsSheet>(), nullptr);
    // Popping the route closes the sheet without a choice.
    navigator->pop();
    drain();
    EXPECT_EQ(page->languageId(), "fr-FR");
}

TEST_F(TemplatePageTest, TheFieldsHoldTheirLimits)
{
    TemplatePage* page = openPage(std::nullopt);
    page->titleField()->setFocus();
    // Typed key by key, so the limit is tested on input by hand as well as on text that is set.
    QTest::keyClicks(page->titleField(), QString(260, QLatin1Char('t')));
    EXPECT_EQ(page->titleField()->text().size(), TemplatePage::kTitleMaxLength);

    TemplateLimitedTextEdit* prompt = page->promptField();
    prompt->insertPlainText(QString(9990, QLatin1Char('a')));
    prompt->moveCursor(QTextCursor::Start);
    // 9990 characters are there and 16 more are inserted at the start, but only 10 fit. The
    // insertion is cut after "0123456789" and the existing text follows, so nothing already
    // written is lost from the end.
    prompt->insertPlainText(QStringLiteral("0123456789ABCDEF"));
    EXPECT_EQ(prompt->toPlainText().size(), TemplatePage::kPromptMaxLength);
    EXPECT_TRUE(prompt->toPlainText().startsWith(QStringLiteral("0123456789a")));
    // At the limit, further typing changes nothing.
    QTest::keyClicks(prompt, QStringLiteral("zz"));
    EXPECT_EQ(prompt->toPlainText().size(), TemplatePage::kPromptMaxLength);

    // A longer template opens cut to the limits.
    TemplateModel long_;
    long_.title = QString(300, QLatin1Char('x'));
    long_.content = QString(10'500, QLatin1Char('y'));
    TemplatePage* cut = openPage(long_);
    EXPECT_EQ(cut->titleField()->text().size(), TemplatePage::kTitleMaxLength);
    EXPECT_EQ(cut->promptField()->toPlainText().size(), TemplatePage::kPromptMaxLength);
}

TEST_F(TemplatePageTest, TheHeaderNeverCollapsesOnADesktop)
{
    EXPECT_FALSE(TemplatePage::isKeyboardVisible());
    // The header collapses only when both conditions hold. The second one is false on a desktop,
    // so focusing the prompt below leaves the title and language in view.
    EXPECT_TRUE(TemplatePage::collapsesHeader(true, true));
    EXPECT_FALSE(TemplatePage::collapsesHeader(true, false));
    TemplatePage* page = openPage(std::nullopt);
    page->promptField()->setFocus();
    drain();
    EXPECT_FALSE(page->titleSection()->isHidden());
    EXPECT_FALSE(page->languageSelect()->isHidden());
}

TEST_F(TemplatePageTest, AnOutlineSectionCaptionsItsSlideAndGrowsUpToItsLimit)
{
    // The index counts from 0 and the caption from 1, so index 0 reads 1 and index 2 reads 3.
    EXPECT_EQ(OutlineSection::slideCaption(0), wTr(Msg::sheetOutlineSlideX, { { "x", "1" } }));
    EXPECT_TRUE(OutlineSection::slideCaption(2).contains(QLatin1Char('3')));
    EXPECT_DOUBLE_EQ(OutlineSection::fieldHeight(1, 20, 10), 70); // three lines at least
    // Lines times line height plus the extra: 5 * 20 + 10 = 110. The line above gives 3 * 20 + 10
    // = 70, as a single line is raised to three, and 999 lines stop at the cap.
    EXPECT_DOUBLE_EQ(OutlineSection::fieldHeight(5, 20, 10), 110);
    EXPECT_DOUBLE_EQ(OutlineSection::fieldHeight(999, 20, 10), 318_h);

    OutlineSection section(OutlineSection::slideCaption(0), QString(10'200, QLatin1Char('w')));
    EXPECT_EQ(section.field()->toPlainText().size(), OutlineSection::kMaxLength);
    EXPECT_EQ(section.field()->placeholderText(), wTr(Msg::sheetOutlineTitle));
    // Widget heights are whole pixels, so the scaled cap is rounded before the comparison.
    EXPECT_LE(section.fieldArea()->height(), int(std::lround(318_h)));
}

// Over the whole window the fields start at the title's x, in both themes.
TEST_F(TemplatePageTest, TheFieldsStartAtTheTitlesXOverTheWholeWindow)
{
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode;
        if (dark)
            mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<TemplatesModeStore>());
        // Nothing is saved in this test, so the callback is empty.
        auto* page = new TemplatePage(templatePageExisting(), [](QWidget*, const TemplateModel&) {});
        const auto scope = subpagetest::showAsSubPage(page);
        subpagetest::expectTitleAlignedWith(scope.get(), page->pageLayout(), page->titleSection(),
            QStringLiteral("template_page_aligned_%1").arg(dark ? "dark" : "light"));
    }
}
