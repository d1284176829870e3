/*
 * Covers the answer preferences from the option catalogue through the sheet to the chat store and
 * the summary above the input. The sheet reports a complete record after each change, and the
 * fixture collects these in order, so the tests read them by index. Closing a picker or language
 * sheet reports only after its result has come back, so those steps wait for the count to grow,
 * while taps on tags and the citation row report at once. Throughout, an unset field and one
 * holding an empty text are different values, although both count as default.
 */
#include "chat_views_fixture.h"
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"

#include "chat/preference/preference.h"
#include "chat/preference/preference_sheet.h"
#include "chat/views/chat_group_v2.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "ui_kit/sheets/option_sheets.h"

#include <nlohmann/json.hpp>

using namespace chattest;

namespace {

class PreferenceTest : public ChatViewsTest {
protected:
    // A sheet over `preference` in the navigator, recording what it reports.
    PreferenceSheet* openSheet(const PreferenceModel& preference, bool showCitation = true)
    {
        // The handler captures the fixture, so reports from the sheet end up in reported even
        // though the tests receive only the sheet pointer.
        auto* sheet = new PreferenceSheet({ .preference = preference,
            .showCitation = showCitation,
            .onChanged = [this](const PreferenceModel& changed) { reported.append(changed); } });
        // The sheet stays open for the test to tap, so its result is watched and not awaited;
        // processing events lets it be built before it is returned.
        testsupport::watch(WNavigatorUtils::showModalBottomSheet(ui.page, sheet));
        QApplication::processEvents();
        return sheet;
    }
    // std::nullopt leaves a field unset, while QString() sets it to an empty text; the tests rely
    // on this difference.
    static PreferenceModel pref(std::optional<QString> language, std::optional<QString> length,
        std::optional<QString> instruction, std::optional<bool> citation)
    {
        PreferenceModel model;
        model.language = language;
        model.length = length;
        model.instruction = instruction;
        model.citation = citation;
        return model;
    }
    // Finds a tag by the text it shows, so callers pass the translated name and not the stored
    // value. Returns null if there is none.
    static PreferenceTag* tagNamed(const QList<PreferenceTag*>& tags, const QString& text)
    {
        for (PreferenceTag* tag : tags) {
            if (tag->text() == text)
                return tag;
        }
        return nullptr;
    }

    // Grows by one record for each report. Each test gets a new fixture object, so it starts
    // empty.
    QList<PreferenceModel> reported;
};

} // namespace

TEST_F(PreferenceTest, IsDefaultTable)
{
    // A field counts as default when it is unset, empty or false; one field beyond that is enough
    // to make the whole record differ, even a free instruction that matches no catalogue entry.
    const struct {
        PreferenceModel preference;
        bool isDefault;
    } cases[] {
        { pref(std::nullopt, std::nullopt, std::nullopt, std::nullopt), true },
        { pref(QString(), QString(), QString(), false), true },
        { pref(std::nullopt, std::nullopt, std::nullopt, true), false },
        { pref(QString("en-US"), std::nullopt, std::nullopt, std::nullopt), false },
        { pref(std::nullopt, QString("short"), std::nullopt, false), false },
        { pref(std::nullopt, std::nullopt, QString("free text"), std::nullopt), false },
    };
    int i = 0;
    for (const auto& c : cases)
        EXPECT_EQ(PreferenceModelExtension::isDefault(c.preference), c.isDefault) << i++;
}

TEST_F(PreferenceTest, CatalogueValuesAreTheWireFormat)
{
    const QList<OptionModel> custom = Preference::instance().customSizeOptions();
    // Checked with ASSERT because the loop and the lookups below index into the list.
    ASSERT_EQ(custom.size(), 8);
    for (int i = 0; i < custom.size(); ++i) {
        // Index 0 stands for 3 sentences and index 7 for 10. The value is a fixed English text
        // whatever the interface language, because it is what gets stored and sent; only the name
        // is translated.
        const QString value = QStringLiteral("less than %1 sentences").arg(i + 3);
        EXPECT_EQ(custom[i].value, value);
        EXPECT_EQ(custom[i].payload, value);
        EXPECT_EQ(custom[i].icon, std::nullopt);
        EXPECT_EQ(custom[i].name, wTrCount(Msg::detailsPreferenceTextLengthOptionsLessThan, i + 3));
    }
    const QList<OptionModel> sizes = Preference::instance().sizeOptions();
    ASSERT_EQ(sizes.size(), 3);
    EXPECT_EQ(sizes[0].value, QStringLiteral("short"));
    EXPECT_EQ(sizes[0].icon, QStringLiteral("💡"));
    const QList<OptionModel> instructions = Preference::instance().instructionOptions();
    ASSERT_EQ(instructions.size(), 8);
    EXPECT_EQ(instructions.first().value, QStringLiteral("Use bullet points"));
    EXPECT_EQ(instructions.last().value, QStringLiteral("Use simple vocabulary"));

    // Lookups: a standard length first, then a custom one; the empty language id is the default.
    EXPECT_EQ(Preference::instance().getSizeOption("medium")->value, QStringLiteral("medium"));
    EXPECT_EQ(
        Preference::instance().getSizeOption("less than 7 sentences")->value, QStringLiteral("less than 7 sentences"));
    EXPECT_EQ(Preference::instance().getSizeOption("huge"), std::nullopt);
    // This lookup covers the custom lengths alone, so a standard one is not found here although
    // getSizeOption knows it.
    EXPECT_EQ(Preference::instance().getCustomSizeOption("short"), std::nullopt);
    EXPECT_EQ(Preference::instance().getLanguageOption(QString())->name, wTr(Msg::languageDefaultLanguage));
    EXPECT_EQ(Preference::instance().getLanguageOption("xx-XX"), std::nullopt);

    // An option item needs an id, so a missing value becomes the empty text.
    const WOptionItem item = OptionModelExtension::toOptionItem({ .name = "N", .value = std::nullopt, .icon = "💡" });
    EXPECT_EQ(item.id, QString());
    EXPECT_EQ(item.name, QStringLiteral("N"));
    EXPECT_EQ(item.icon, QStringLiteral("💡"));
    EXPECT_FALSE(item.isActive);
    // Unset fields are written as null and not left out. Comparing the dumped text also fixes the
    // order of the keys.
    EXPECT_EQ(OptionModel { .value = "v" }.toJson().dump(), R"({"name":null,"value":"v","icon":null,"payload":null})");
}

TEST_F(PreferenceTest, TapsReportCompleteRecordsAndNeverTouchTheCallersRecord)
{
    const PreferenceModel given = pref(QString("de-DE"), QString("short"), QString("Use bullet points"), std::nullopt);
    // A copy to compare with at the end, after the sheet has made five changes.
    const PreferenceModel before = given;
    PreferenceSheet* sheet = openSheet(given);
    const QString shortName = wTr(Msg::detailsPreferenceTextLengthOptionsShort);
    const QString bullets = wTr(Msg::detailsPreferenceInstructionOptionsUseBulletPoints);
    ASSERT_TRUE(tagNamed(sheet->lengthTags(), shortName)->isSelected());
    ASSERT_TRUE(tagNamed(sheet->instructionTags(), bullets)->isSelected());

    // Tapping the selected length clears it; the rest of the record comes along.
    Ui::tap(tagNamed(sheet->lengthTags(), shortName));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0], pref(QString("de-DE"), std::nullopt, QString("Use bullet points"), std::nullopt));
    Ui::tap(tagNamed(sheet->instructionTags(), bullets));
    // Each change builds on the one before: the length cleared by the first tap is still unset in
    // this record.
    EXPECT_EQ(reported[1], pref(QString("de-DE"), std::nullopt, std::nullopt, std::nullopt));
    Ui::tap(tagNamed(sheet->lengthTags(), wTr(Msg::detailsPreferenceTextLengthOptionsLong)));
    EXPECT_EQ(reported[2].length, QStringLiteral("long"));
    Ui::tap(sheet->citationRow());
    // The citation starts unset. The first tap makes it true and the second false; it does not go
    // back to unset.
    EXPECT_EQ(reported[3].citation, true);
    Ui::tap(sheet->citationRow());
    EXPECT_EQ(reported[4].citation, false);
    EXPECT_EQ(reported[4].language, QStringLiteral("de-DE"));
    EXPECT_EQ(given, before);
}

TEST_F(PreferenceTest, CustomLengthPickerAndLanguageSheet)
{
    PreferenceSheet* sheet = openSheet(pref(std::nullopt, QString("short"), std::nullopt, std::nullopt));
    // "short" is a standard length, so one of the ordinary tags stands for it and the custom tag
    // shows its icon with no text.
    EXPECT_FALSE(sheet->customLengthTag()->isSelected());
    EXPECT_TRUE(sheet->customLengthTag()->text().isEmpty()) << "the length icon";

    // Closed untouched while "short" is selected: the blank row clears it.
    Ui::tap(sheet->customLengthTag());
    ASSERT_NE(ui.top<PickerSheet>(), nullptr);
    EXPECT_EQ(ui.top<PickerSheet>()->picker()->items().size(), 9) << "a blank row and the 8 custom lengths";
    ui.tapBarrier();
    // The picker's choice is reported after the sheet has closed, so the test waits for the record
    // to arrive.
    ASSERT_TRUE(testsupport::waitUntil([&] { return reported.size() == 1; }));
    // The picker has no row for a standard length and so rests on the blank row, whose value is
    // unset.
    EXPECT_EQ(reported[0].length, std::nullopt);

    // Custom 5 is stored by its value; the custom tag then names it and the standard tags are off.
    Ui::tap(sheet->customLengthTag());
    // Row 0 is blank and row 1 is 3 sentences, so row 3 is 5 sentences.
    ui.top<PickerSheet>()->picker()->turnTo(3);
    ui.tapBarrier();
    ASSERT_TRUE(testsupport::waitUntil([&] { return reported.size() == 2; }));
    EXPECT_EQ(reported[1].length, QStringLiteral("less than 5 sentences"));
    EXPECT_TRUE(sheet->customLengthTag()->isSelected());
    EXPECT_EQ(sheet->customLengthTag()->text(), wTrCount(Msg::detailsPreferenceTextLengthOptionsLessThan, 5));
    for (PreferenceTag* tag : sheet->lengthTags())
        EXPECT_FALSE(tag->isSelected());

    // Closed untouched on a custom length keeps it.
    Ui::tap(sheet->customLengthTag());
    ui.tapBarrier();
    // Closing the picker reports even when nothing was turned. It had opened on the row of the
    // stored length, so the same value comes back as a third record.
    ASSERT_TRUE(testsupport::waitUntil([&] { return reported.size() == 3; }));
    EXPECT_EQ(reported[2].length, QStringLiteral("less than 5 sentences"));

    // The default-language entry stores the empty text; dismissing changes nothing.
    Ui::tap(sheet->languageRow());
    ASSERT_NE(ui.top<OptionsSheet>(), nullptr);
    ui.tapBarrier();
    // Dismissing the language sheet reports nothing, unlike the picker, so there is no count to
    // wait for. Pending events are processed to give an unwanted report the chance to show up.
    QApplication::processEvents();
    EXPECT_EQ(reported.size(), 3);
    Ui::tap(sheet->languageRow());
    auto* languages = ui.top<OptionsSheet>();
    // Selecting only marks the entry; the tap on the sheet's button is what confirms it.
    languages->select(QString());
    Ui::tap(languages->sheet()->button());
    ASSERT_TRUE(testsupport::waitUntil([&] { return reported.size() == 4; }));
    // This holds only for a field that is set to the empty text; an unset one would not compare
    // equal.
    EXPECT_EQ(reported[3].language, QString());
    EXPECT_TRUE(PreferenceModelExtension::isDefault(pref(QString(), std::nullopt, std::nullopt, std::nullopt)));
    EXPECT_EQ(sheet->languageText(), wTr(Msg::languageDefaultLanguage));
}

TEST_F(PreferenceTest, UnknownLengthShowsTheIconAndTheCitationRowOnlyWhenOffered)
{
    // The length is in neither catalogue list and the instruction is free text, so no tag can
    // stand for them. Passing false hides the citation row although the record has citation set.
    PreferenceSheet* sheet = openSheet(pref(std::nullopt, QString("huge"), QString("my own words"), true), false);
    EXPECT_EQ(sheet->citationRow(), nullptr);
    EXPECT_FALSE(sheet->customLengthTag()->isSelected());
    EXPECT_TRUE(sheet->customLengthTag()->text().isEmpty());
    for (PreferenceTag* tag : sheet->lengthTags() + sheet->instructionTags())
        EXPECT_FALSE(tag->isSelected());
    // A later change keeps the stored citation and free instruction as they were.
    Ui::tap(sheet->lengthTags().first());
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].citation, true);
    EXPECT_EQ(reported[0].instruction, QStringLiteral("my own words"));
}

TEST_F(PreferenceTest, ChangesReachTheStoreAndTheSummaryFollows)
{
    ChatGroupV2 group({ .citationsPossible = true });
    EXPECT_EQ(group.summaryRow(), nullptr);
    // The handler opens the sheet and is still running while it is open, so it is spawned and not
    // awaited; the taps below happen meanwhile.
    spawn(group.handleTapPreference(), "test");
    QApplication::processEvents();
    auto* sheet = ui.top<PreferenceSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->citationRow(), nullptr);
    Ui::tap(sheet->citationRow());
    // The store has the change while the sheet is still open, without any confirming step.
    EXPECT_EQ(provider->currentPreference().citation, true);
    // The record carries the id of the notebook the fixture opened.
    EXPECT_EQ(provider->currentPreference().nid, 5);
    ASSERT_NE(group.summaryRow(), nullptr);
    // A language that is not set is named as the default language as soon as there is a summary at
    // all.
    EXPECT_EQ(group.summaryRowText(), wTr(Msg::languageDefaultLanguage) + QStringLiteral(", Citation"));
    Ui::tap(sheet->citationRow());
    // The second tap leaves the citation false, not unset, and that counts as default too, so the
    // row goes away.
    EXPECT_EQ(group.summaryRow(), nullptr) << "default again";
}

TEST_F(PreferenceTest, SummaryText)
{
    const QString language = wTr(Msg::languageDefaultLanguage);
    // The parts come in the order language, length, instruction, citation. A default record gives
    // no text. A free instruction makes the record differ but has no name to show, so the language
    // stands alone; a language missing from the catalogue gives the general heading instead.
    const struct {
        PreferenceModel preference;
        std::optional<QString> text;
    } cases[] {
        { pref(std::nullopt, std::nullopt, std::nullopt, std::nullopt), std::nullopt },
        { pref(std::nullopt, std::nullopt, std::nullopt, true), language + ", Citation" },
        { pref(std::nullopt, std::nullopt, QString("free text"), std::nullopt), language },
        { pref(QString("xx-XX"), std::nullopt, std::nullopt, std::nullopt),
            wTr(Msg::detailsPreferenceOutputPreferences) },
        { pref(std::nullopt, QString("less than 3 sentences"), QString("Use bullet points"), true),
            language + ", " + wTrCount(Msg::detailsPreferenceTextLengthOptionsLessThan, 3) + ", "
                + wTr(Msg::detailsPreferenceInstructionOptionsUseBulletPoints) + ", Citation" },
    };
    int i = 0;
    for (const auto& c : cases)
        EXPECT_EQ(ChatGroupV2::summaryText(c.preference), c.text) << i++;
}
