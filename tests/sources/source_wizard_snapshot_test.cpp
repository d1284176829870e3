/*
 * Opens each of the wizard's sheets over a labelled page, in the light and then the dark theme,
 * and writes a picture of the window. A table pairs a picture name with the function that opens
 * the sheet. Each pass opens a window, runs that function, waits for the sheet's route, lets
 * pending events run, takes the picture and pops the sheet. The wizard tasks are only started,
 * since nobody answers the sheets and their results are not looked at.
 */
#include "wizard_fixture.h"

#include "support/snapshot.h"
#include "ui_kit/sheets/t_draggable_menu_sheet.h"
#include "ui_kit/sheets/text_sheet.h"
#include "ui_kit/widgets/w_text.h"

#include <QPlainTextEdit>

using namespace sourcestest;

namespace {

// Loads nothing and drops what it is given, so switching the theme here leaves no stored choice
// behind.
class WizardSnapshotStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString&) override { return std::nullopt; }
    void saveText(const QString&, const QString&) override { }
};

struct WizardSnapCase {
    const char* name;
    std::function<void(QWidget* page)> open;
};

class SourceWizardSnapshotTest : public WizardFixture { };

} // namespace

TEST_F(SourceWizardSnapshotTest, PdfOptionsAndTextSheetsInLightAndDark)
{
    const std::vector<WizardSnapCase> cases {
        { "pdf_options", [](QWidget* page) { watch(SourceUtils::showPdfOptionsDialog(page)); } },
        { "text_sheet",
            [](QWidget* page) {
                SourceUtils::TextForm form { { "text",
                    "Minutes of the planning meeting.\n\nActions: send the draft, book the room." } };
                watch(SourceUtils::showSourceTextFormDialog(page, false, form, QStringLiteral("Minutes")));
            } },
        { "text_sheet_empty", [](QWidget* page) { watch(SourceUtils::showSourceTextFormDialog(page, true)); } },
        { "link_sheet",
            [](QWidget* page) {
                watch(SourceUtils::beforeCreateSource(page, QStringLiteral("youtube2"), true, false));
            } },
    };
    for (const bool dark : { false, true }) {
        // Declared outside the inner loop so that the dark theme holds for all the sheets of that
        // pass.
        std::unique_ptr<WThemeModeSwitcher> switcher;
        if (dark)
            switcher = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<WizardSnapshotStore>());
        for (const WizardSnapCase& c : cases) {
            SCOPED_TRACE(c.name);
            openWindow();
            auto* label = new WText("Library", { .style = myTextTheme().headingLarge });
            label->setParent(page);
            label->move(40, 40);
            label->show();
            c.open(page);
            // Two routes mean the page and the sheet on top of it.
            ASSERT_TRUE(testsupport::waitUntil([this] { return routeCount() == 2; }));
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
            const QImage image = testsupport::writeSnapshot(
                root.get(), QStringLiteral("sources_%1_%2").arg(QString::fromLatin1(c.name), dark ? "dark" : "light"));
            EXPECT_FALSE(image.isNull());
            // The top route is a TextSheet only for the two text cases; the others skip the
            // counter check. The empty sheet must read "0 / 100000".
            if (auto* text = top<TextSheet>()) {
                EXPECT_EQ(
                    text->counter()->text(), QStringLiteral("%1 / 100000").arg(text->editor()->toPlainText().size()));
            }
            WNavigatorUtils::safePop(page);
            QApplication::processEvents();
        }
    }
}
