// The options sheet of a new quiz or flash-card set: its starting values, the count and language
// choices, the instruction, what it answers and what it keeps.
#include "study_fixture.h"

#include "data/catalog/app_message_keys.h"
#include "data/catalog/language_data.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_locale_utils.h"
#include "outputs/study/quiz_custom_sheet.h"
#include "support/offscreen.h"
#include "support/snapshot.h"
#include "ui_kit/controls/collapsed_text_field.h"
#include "ui_kit/controls/t_inputs.h"
#include "ui_kit/sheets/option_sheets.h"
#include "ui_kit/sheets/title_sheet.h"
#include "ui_kit/widgets/w_text.h"

#include <QPlainTextEdit>
#include <QTextDocument>

using namespace studytest;

namespace {

// The dark theme switcher in the snapshot test has to be given a mode store. This one answers that
// no mode is stored and drops what it is asked to save, so the dark pass leaves nothing behind
// through it.
class SheetModeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString&) override { return std::nullopt; }
    void saveText(const QString&, const QString&) override { }
};

// The app loads its interface texts before any page reads the language catalogue, which keeps
// the names it was built with for the rest of the process: build it here the same way, under the
// English texts, before any test of this suite can build it over bare keys.
class EnglishLanguageCatalogue : public ::testing::Environment {
public:
    // The local texts must be constructed before instance() is called, as the catalogue takes its
    // names at that moment. They end with this function, while the catalogue lives on.
    void SetUp() override
    {
        EnglishTexts english;
        LanguageData::instance();
    }
};
// Initialising this namespace-scope pointer is what registers the environment, early enough for
// GoogleTest to run its SetUp before the first test. GoogleTest owns the object from then on, so
// it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const kEnglishLanguageCatalogue
    = ::testing::AddGlobalTestEnvironment(new EnglishLanguageCatalogue);

class QuizCustomSheetTest : public StudyFixture {
protected:
    // Advances by 16 on each pass until the navigator has a descendant of type T, and returns null
    // if the wait gives up, hence the ASSERT_TRUE at the call sites. Visibility is not checked, so
    // a sheet that is still closing would also be found.
    template <class T> T* shown()
    {
        T* view = nullptr;
        waitUntil([&] {
            advance(16);
            view = navigator->findChild<T*>();
            return view != nullptr;
        });
        return view;
    }
};

} // namespace

TEST_F(QuizCustomSheetTest, StartingLanguageComesFromTheGivenThenTheLastThenTheAppLanguage)
{
    // The stored language outranks the app's own, so the key has to be absent before the app
    // language can be seen as the answer.
    await(WStorageUtils::remove(QStringLiteral("sp_last_trans_lang")));
    const std::optional<CatalogOption> own = LanguageData::instance().localeLanguage();
    // Stops the test on an empty value, because own is dereferenced below and again after the
    // locale has been reset.
    ASSERT_TRUE(own);
    EXPECT_EQ(QuizCustomSheet::initialLanguage(std::nullopt), own->id);
    await(WStorageUtils::putString(QStringLiteral("sp_last_trans_lang"), QStringLiteral("de-DE")));
    EXPECT_EQ(QuizCustomSheet::initialLanguage(std::nullopt), QStringLiteral("de-DE"));
    EXPECT_EQ(QuizCustomSheet::initialLanguage(QStringLiteral("fr-FR")), QStringLiteral("fr-FR"));

    // An interface language no option matches (Brazilian Portuguese): its own tag.
    await(WStorageUtils::remove(QStringLiteral("sp_last_trans_lang")));
    WLocaleUtils& locales = WLocaleUtils::instance();
    // Nothing is read from or written to storage and the device locale is fixed, so the outcome
    // does not depend on the machine that runs the test.
    locales.setSources({ .readStoredLanguage = [] { return std::optional<QString>(); },
        .storeLanguage = [](const QString&) {},
        .deviceLocale = [] { return WLocale("en", "US"); } });
    await(locales.setStartLocale(WLocale("pt", "BR")));
    EXPECT_FALSE(LanguageData::instance().localeLanguage());
    EXPECT_EQ(QuizCustomSheet::initialLanguage(std::nullopt), QStringLiteral("pt-BR"));
    // Both singletons outlive this test, so the Brazilian locale has to be undone here. The check
    // after the two resets shows that the app language is the answer again.
    locales.resetForTesting();
    WI18n::instance().resetForTesting();
    EXPECT_EQ(QuizCustomSheet::initialLanguage(std::nullopt), own->id);

    // With no instruction given the field starts collapsed; the next sheet is given one and starts
    // expanded.
    QuizCustomSheet sheet(QStringLiteral("quiz"), QStringLiteral("fr-FR"), std::nullopt);
    EXPECT_EQ(sheet.data().count, QStringLiteral("5"));
    EXPECT_EQ(sheet.data().language, QStringLiteral("fr-FR"));
    EXPECT_EQ(sheet.data().input, QString());
    EXPECT_FALSE(sheet.instruction()->isExpanded());

    // A language no option names is kept, under the "choose" label.
    QuizCustomSheet unknown(QStringLiteral("flash"), QStringLiteral("xx-YY"), QStringLiteral("Only chapter two"));
    EXPECT_FALSE(unknown.isQuiz());
    EXPECT_EQ(unknown.languageLabel(), wTr(Msg::pageTemplateChooseALanguage));
    EXPECT_EQ(unknown.data().language, QStringLiteral("xx-YY"));
    EXPECT_TRUE(unknown.instruction()->isExpanded());
    EXPECT_EQ(unknown.frame()->titleView()->text(), wTr(Msg::detailsNoteTitlesFlash));

    // Blanks only: an empty instruction.
    unknown.document()->setPlainText(QStringLiteral("  \n\t "));
    // data() reflects the document at once, without a submit, and trimmed: "  Harder ones  " is
    // answered as "Harder ones".
    EXPECT_EQ(unknown.data().input, QString());
    unknown.document()->setPlainText(QStringLiteral("  Harder ones  "));
    EXPECT_EQ(unknown.data().input, QStringLiteral("Harder ones"));
}

TEST_F(QuizCustomSheetTest, TheCountPickerOffersFiveUpToTheConfiguredMaximum)
{
    // The options run from 5 to the maximum, both included: 5, 6, 7 and 8 make four for a maximum
    // of 8.
    EXPECT_EQ(QuizCustomSheet::countOptions(true, 8).size(), 4);
    EXPECT_EQ(QuizCustomSheet::countOptions(true, 8).last().id, QStringLiteral("8"));
    EXPECT_EQ(QuizCustomSheet::countOptions(false, 8).first().name, QuizCustomSheet::countLabel(false, "5"));

    // Max 4: nothing to offer, the count stays "5".
    mountConfig({ { "max_quiz_count", 4 } });
    // This one sheet serves all three configurations. It must pick up the maximum when the count
    // is tapped, since the configuration is mounted anew after the sheet was built.
    QuizCustomSheet sheet(QStringLiteral("quiz"), std::nullopt, std::nullopt, host);
    // Awaited directly because no picker opens that would have to be closed first.
    await(sheet.handleTapCount());
    EXPECT_FALSE(navigator->findChild<PickerSheet*>());
    EXPECT_EQ(sheet.data().count, QStringLiteral("5"));

    // Max 5: only 5.
    mountConfig({ { "max_quiz_count", 5 } });
    // Started but not awaited yet: the task waits for the picker to close, so the test has to find
    // and pop the picker before awaiting.
    auto asking = sheet.handleTapCount();
    PickerSheet* picker = shown<PickerSheet>();
    ASSERT_TRUE(picker);
    // Fatal on a wrong size, as first() must not be called on an empty list.
    ASSERT_EQ(picker->picker()->items().size(), 1);
    EXPECT_EQ(picker->picker()->items().first().id, QStringLiteral("5"));
    WNavigatorUtils::safePop(picker);
    await(std::move(asking));
    EXPECT_EQ(sheet.data().count, QStringLiteral("5"));

    // A larger maximum: the wheel's choice becomes the count and the label.
    mountConfig({ { "max_quiz_count", 12 } });
    auto again = sheet.handleTapCount();
    picker = shown<PickerSheet>();
    ASSERT_TRUE(picker);
    // From 5 to 12, both included, makes eight.
    EXPECT_EQ(picker->picker()->items().size(), 8);
    // The index counts from zero: 5, 6, 7, 8, so 3 stands for "8". The pop that follows carries no
    // value; the count is taken from where the wheel stands.
    picker->picker()->turnTo(3);
    WNavigatorUtils::safePop(picker);
    await(std::move(again));
    EXPECT_EQ(sheet.data().count, QStringLiteral("8"));
    EXPECT_EQ(sheet.countSelect()->findChild<WText*>()->text(), QuizCustomSheet::countLabel(true, "8"));
}

TEST_F(QuizCustomSheetTest, ContinueAnswersTheTextsAndKeepsTheLanguageADismissalNothing)
{
    // Differs from the language given to the sheet, so a write made on dismissal would show up in
    // the check below.
    await(WStorageUtils::putString(QStringLiteral("sp_last_trans_lang"), QStringLiteral("de-DE")));
    auto dismissed = QuizCustomSheet::show(host, QStringLiteral("quiz"), QStringLiteral("ja-JP"), std::nullopt);
    QuizCustomSheet* sheet = shown<QuizCustomSheet>();
    ASSERT_TRUE(sheet);
    WNavigatorUtils::safePop(sheet);
    EXPECT_FALSE(await(std::move(dismissed)));
    EXPECT_EQ(WStorageUtils::getString(QStringLiteral("sp_last_trans_lang")), QStringLiteral("de-DE"));
    // Gives the dismissed sheet time to leave the navigator; otherwise shown() could return it in
    // place of the new one.
    advance(400);

    auto chosen = QuizCustomSheet::show(host, QStringLiteral("quiz"), QStringLiteral("ja-JP"), QStringLiteral(" Why "));
    sheet = shown<QuizCustomSheet>();
    ASSERT_TRUE(sheet);
    sheet->submit();
    const std::optional<QuizCustomOptions> options = await(std::move(chosen));
    ASSERT_TRUE(options);
    EXPECT_EQ(options->count, QStringLiteral("5"));
    EXPECT_EQ(options->language, QStringLiteral("ja-JP"));
    EXPECT_EQ(options->input, QStringLiteral("Why"));
    // Polled rather than read once, so the test does not rely on the write being finished when the
    // answer arrives.
    EXPECT_TRUE(waitUntil(
        [] { return WStorageUtils::getString(QStringLiteral("sp_last_trans_lang")) == QStringLiteral("ja-JP"); }));
}

TEST_F(QuizCustomSheetTest, Snapshots)
{
    EnglishTexts english;
    // Declared outside the loop so that the switcher lasts for the whole dark pass. Light has to
    // come first, since the switcher stays until the test ends.
    std::unique_ptr<WThemeModeSwitcher> dark;
    for (const bool isDark : { false, true }) {
        if (isDark)
            dark = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<SheetModeStore>());
        for (const bool expanded : { false, true }) {
            QuizCustomSheet sheet(
                QStringLiteral("quiz"), QStringLiteral("en-US"), expanded ? std::optional<QString>() : std::nullopt);
            // No instruction text is passed in either case, so the field starts collapsed and the
            // test has to expand it.
            if (expanded)
                sheet.instruction()->expand();
            testsupport::showOffscreen(&sheet, QSize(560, 520));
            advance(16);
            EXPECT_EQ(sheet.frame()->look(), TitleSheet::resolveLook(myColorTheme().sheet));
            EXPECT_EQ(sheet.instruction()->isExpanded(), expanded);
            // The selects and the button span the sheet's width at one x.
            const int x = sheet.countSelect()->mapTo(&sheet, QPoint()).x();
            // Positions are mapped to the sheet because x() alone is relative to each widget's own
            // parent.
            EXPECT_EQ(sheet.languageSelect()->mapTo(&sheet, QPoint()).x(), x);
            EXPECT_EQ(sheet.continueButton()->mapTo(&sheet, QPoint()).x(), x);
            EXPECT_EQ(sheet.countSelect()->width(), sheet.continueButton()->width());
            EXPECT_EQ(sheet.countSelect()->findChild<WText*>()->text(), QStringLiteral("5 questions"));
            EXPECT_EQ(sheet.languageSelect()->findChild<WText*>()->text(), QStringLiteral("English"));
            const QString name = QStringLiteral("quiz_custom_sheet_%1_%2")
                                     .arg(expanded ? "expanded" : "collapsed", isDark ? "dark" : "light");
            EXPECT_FALSE(testsupport::writeSnapshot(&sheet, name, QSize(560, 520)).isNull());
        }
    }
}
