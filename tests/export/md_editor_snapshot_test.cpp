// The Markdown editor page, light and dark, alone and with each popup open; each also checks
// the look it resolved.
#include "md_editor_fixture.h"

#include "export/editor/md_editor_tap_box.h"
#include "export/editor/md_plain_editor.h"
#include "export/editor/w_md_editor_popup.h"
#include "export/editor/w_md_editor_toolbar.h"
#include "kit/theme/w_theme_context.h"
#include "support/navigator_taps.h"
#include "support/snapshot.h"
#include "ui_kit/widgets/w_text.h"

using namespace mdeditortest;

namespace {

// Mixes headings of two levels, bold, italic, underline, both kinds of list and a quote, so one
// picture shows them all.
const char* const kMdSnapNote = "# Launch plan\n\nThe team agreed to **ship on Monday** and to keep the *beta* open.\n\n"
                                "## Owners\n\n- Ana: the <u>release notes</u>\n- Li: the review\n\n"
                                "1. Freeze\n2. Test\n3. Ship\n\n> Small steps, every day.\n";

class MdEditorSnapshotTest : public MdEditorFixture {
protected:
    void snap(const QString& name, bool dark)
    {
        // Pending layout and paint events run first, so the picture shows the settled page. For
        // "page" in the light round the name becomes "md_editor_page_light".
        kittest::drainEvents();
        const QImage image = testsupport::writeSnapshot(
            navigator.get(), QStringLiteral("md_editor_%1_%2").arg(name, dark ? "dark" : "light"));
        EXPECT_FALSE(image.isNull()) << name.toStdString();
    }
};

} // namespace

TEST_F(MdEditorSnapshotTest, PageAndPopupsInLightAndDark)
{
    // Light has to come first: useDark() stays in force until TearDown, and nothing here switches
    // back.
    for (const bool dark : { false, true }) {
        if (dark)
            useDark();
        // A new navigator after the mode is set, so every widget of the round is built in that
        // mode.
        openNavigator();
        // Taken after the switch, so the expected colors belong to this round's theme.
        const WColorTheme& colors = myColorTheme();
        auto* page = new MarkdownEditorPage(QStringLiteral("Launch plan"), QString::fromUtf8(kMdSnapNote), {});
        testsupport::watch(WNavigatorUtils::push(host, page));
        kittest::drainEvents();

        const MarkdownEditorPage::Look look = MarkdownEditorPage::resolveLook();
        EXPECT_EQ(look.background, colors.background);
        EXPECT_EQ(look.saveBackground, dark ? colors.primary : colors.text);
        EXPECT_EQ(look.backIcon, look.saveBackground);
        EXPECT_EQ(look.saveLabel, dark ? WColor(0xFF1C1C1E) : WColor(0xFFFFFFFF));
        EXPECT_EQ(page->topBar()->height(), 56);
        EXPECT_EQ(page->saveButton()->size(), QSize(60, 28));
        EXPECT_EQ(page->titleText()->text(), "Launch plan");
        auto* editor = qobject_cast<MdPlainEditor*>(page->editor()->channel());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->isDark(), dark);
        EXPECT_EQ(editor->text(), QString::fromUtf8(kMdSnapNote));
        WMdEditorToolbar* toolbar = page->editor()->toolbar();
        EXPECT_EQ(toolbar->height(), 41);
        EXPECT_EQ(toolbar->resolveLook().border, colors.text.withOpacity(0.1));
        EXPECT_EQ(toolbar->button(WMdEditorType::title)->height(), 32);
        EXPECT_EQ(toolbar->button(WMdEditorType::unfocus)->width(), 26);
        // The toolbar's lower edge in page coordinates must equal the page's height, which leaves
        // no gap below it.
        EXPECT_EQ(toolbar->mapTo(page, QPoint(0, toolbar->height())).y(), page->height())
            << "the toolbar sits at the bottom";
        snap(QStringLiteral("page"), dark);

        const std::pair<WMdEditorType, const char*> popups[]
            = { { WMdEditorType::title, "title" }, { WMdEditorType::list, "list" }, { WMdEditorType::bold, "bold" } };
        for (const auto& [type, name] : popups) {
            // The round before closed its popup and so locked the toolbar; after 200 ms the next
            // button opens again.
            clock.advance(std::chrono::milliseconds(200));
            testsupport::tapCentre(toolbar->button(type));
            WMdEditorPopup* popup = page->editor()->popup();
            ASSERT_NE(popup, nullptr) << name;
            EXPECT_EQ(popup->look().background, dark ? WColor(0xFF1C1C1E) : WColor(0xFFE8E8E8));
            EXPECT_EQ(popup->look().iconColor, type == WMdEditorType::list ? colors.icon : colors.text);
            // The button of the open popup is filled with the text color at a tenth of its
            // opacity.
            EXPECT_EQ(qobject_cast<MdEditorTapBox*>(toolbar->button(type))->fill(), colors.text.withOpacity(0.1));
            if (type == WMdEditorType::title) {
                EXPECT_EQ(popup->item(QStringLiteral("h2"))->size(), QSize(102, 36));
                // The rows are 36 high, so a step of 42 leaves a gap of 6 between them.
                EXPECT_EQ(popup->item(QStringLiteral("h4"))->y() - popup->item(QStringLiteral("h2"))->y(), 42);
            } else {
                EXPECT_EQ(popup->item(popup->ids().at(0))->size(), QSize(24, 28));
            }
            snap(QStringLiteral("popup_%1").arg(QLatin1String(name)), dark);
            // Closes the popup by a tap on the editor. Left open, it would take the next button's
            // tap just to close, and popup() would be null.
            testsupport::tapCentre(page->editor()->channel());
        }
    }
}
