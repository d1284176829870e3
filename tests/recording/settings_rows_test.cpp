// Settings rows and sections: what a row shows for each kind of data, how taps reach the callbacks,
// and the dividers of a section.
#include "views_fixture.h"

#include "recording/views/w_settings_item.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/widgets/w_text.h"

#include <QVBoxLayout>

using namespace recordingtest;

namespace {

using SettingsRowsTest = RecordingViewsTest;

// The value stays optional so that a case can tell a row that was given no value from one that was
// given false. The title is derived from the id, so "t" gives "t title", and a test can tell the
// two apart when a callback reports one of them.
WSettingsItemData settingsToggle(const QString& id, std::optional<bool> value, std::optional<QString> description = std::nullopt)
{
    WSettingsItemData data { .id = id, .title = id + QStringLiteral(" title") };
    data.isToggle = true;
    data.value = value;
    data.description = std::move(description);
    return data;
}

// Leaves isToggle at its default, which is what makes the row a picker. The description is then
// the picked value, where a toggle would show it as a second line.
WSettingsItemData settingsPicker(const QString& id, std::optional<QString> description = std::nullopt)
{
    WSettingsItemData data { .id = id, .title = id + QStringLiteral(" title") };
    data.description = std::move(description);
    return data;
}

} // namespace

TEST_F(SettingsRowsTest, ARowShowsWhatItsDataAsksFor)
{
    struct Case {
        const char* name;
        std::optional<bool> value;
        bool switchedOn;
    };
    // A missing value must read as off: nullopt and false both expect the switch at false, and
    // only true turns it on.
    for (const Case& c : { Case { "none", std::nullopt, false }, Case { "false", false, false }, Case { "true", true, true } }) {
        WSettingsItem row(settingsToggle("t", c.value), {});
        // Asserted rather than expected, because the next line dereferences the pointer.
        ASSERT_NE(row.toggle(), nullptr) << c.name;
        EXPECT_EQ(row.toggle()->value(), c.switchedOn) << c.name;
        EXPECT_EQ(row.valueText(), nullptr) << c.name;
        EXPECT_EQ(row.chevron(), nullptr) << c.name;
    }

    // A toggle's description is a second line only when it has text.
    EXPECT_EQ(WSettingsItem(settingsToggle("t", true, QStringLiteral("  ")), {}).descriptionText(), nullptr);
    EXPECT_EQ(WSettingsItem(settingsToggle("t", true), {}).descriptionText(), nullptr);
    WSettingsItem described(settingsToggle("t", true, QStringLiteral("Keeps a copy")), {});
    ASSERT_NE(described.descriptionText(), nullptr);
    EXPECT_EQ(described.descriptionText()->text(), QStringLiteral("Keeps a copy"));

    // A picker shows its value (empty without one) and a chevron, never a switch.
    WSettingsItem empty(settingsPicker("p"), {});
    ASSERT_NE(empty.valueText(), nullptr);
    EXPECT_TRUE(empty.valueText()->text().isEmpty());
    EXPECT_NE(empty.chevron(), nullptr);
    EXPECT_EQ(empty.toggle(), nullptr);
    WSettingsItem valued(settingsPicker("p", QStringLiteral("English")), {});
    EXPECT_EQ(valued.valueText()->text(), QStringLiteral("English"));

    WSettingsItemData tall = settingsPicker("p");
    tall.height = 78;
    // The data holds the design height, and the row applies the screen scale and rounds to whole
    // pixels. The expected value goes through the same scaling, so the check holds at whatever
    // scale is active.
    EXPECT_EQ(WSettingsItem(tall, {}).height(), int(std::round(WScreenUtil::instance().h(78))));
}

TEST_F(SettingsRowsTest, PickersReactToATapAnywhereTogglesOnlyThroughTheirSwitch)
{
    auto* page = new QWidget(ui.page);
    auto* column = new QVBoxLayout(page);
    int pickerTaps = 0;
    int toggleTaps = 0;
    // The callbacks capture the counters by reference, so they may only run while this test body
    // is active.
    auto* picker = new WSettingsItem(settingsPicker("p"), [&] { ++pickerTaps; });
    auto* toggle = new WSettingsItem(settingsToggle("t", false), [&] { ++toggleTaps; });
    column->addWidget(picker);
    column->addWidget(toggle);
    page->resize(360, 200);
    page->show();
    // The tap points below are computed from the row heights, so the layout has to be done first.
    settle();

    // Both rows are tapped at the same spot, 10 pixels from the left edge at half height, so the
    // different counts come from the kind of row alone.
    tap(picker, QPoint(10, picker->height() / 2));
    EXPECT_EQ(pickerTaps, 1);
    tap(toggle, QPoint(10, toggle->height() / 2));
    EXPECT_EQ(toggleTaps, 0);
    tap(toggle->toggle());
    EXPECT_EQ(toggleTaps, 1);
}

TEST_F(SettingsRowsTest, ASectionJoinsItsRowsWithDividersAndReportsTheTappedId)
{
    // Dividers stand between rows only: one row gives 0, two give 1, and an empty section gives 0
    // rather than -1.
    EXPECT_EQ(WSettingsSection({ settingsPicker("a") }, {}).dividerCount(), 0);
    EXPECT_EQ(WSettingsSection({ settingsPicker("a"), settingsToggle("b", true) }, {}).dividerCount(), 1);
    EXPECT_EQ(WSettingsSection({}, {}).dividerCount(), 0);

    QStringList tapped;
    auto* section = new WSettingsSection({ settingsPicker("lang", QStringLiteral("English")), settingsToggle("speaker", false) },
        [&](const QString& id) { tapped.append(id); });
    section->setParent(ui.page);
    section->resize(360, 120);
    section->show();
    settle();
    // Rows are drawn square inside the block, whose own corners are rounded.
    for (WSettingsItem* row : section->rows())
        EXPECT_EQ(row->data().borderRadius, 0);
    // The picker is triggered through its own tap method, the toggle through its switch, since a
    // tap on the rest of a toggle row does nothing.
    section->rows().at(0)->tap();
    tap(section->rows().at(1)->toggle());
    // Comparing the whole list checks that each tap reports exactly once, in tap order, and with
    // the id rather than the title.
    EXPECT_EQ(tapped, (QStringList { "lang", "speaker" }));
}

TEST_F(SettingsRowsTest, Snapshots)
{
    snapshotBoth(
        "settings_rows",
        [] {
            auto* view = new QWidget;
            auto* column = new QVBoxLayout(view);
            column->setContentsMargins(16, 16, 16, 16);
            column->setSpacing(12);
            column->addWidget(new WSettingsSection({ settingsPicker("Transcription language", QStringLiteral("English")) }, {}));
            WSettingsItemData described = settingsToggle("Backup", true, QStringLiteral("Keeps a copy of the raw audio"));
            described.height = 76;
            column->addWidget(new WSettingsSection({ described }, {}));
            // Mixes a switched-on toggle, a picker without a value and a toggle without a value,
            // so the pictures cover the empty states inside a single block.
            column->addWidget(new WSettingsSection(
                { settingsToggle("Translation", true), settingsPicker("Translation language"), settingsToggle("Speakers", std::nullopt) },
                {}));
            // The stretch takes the spare height of the view, so the sections keep their own
            // heights at the top instead of being spread out.
            column->addStretch(1);
            return view;
        },
        QSize(375, 360));
}
