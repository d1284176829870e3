// Offscreen pictures of the kit's overlays over a page, light and dark, for review.
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_loading.h"
#include "kit/ui/w_loading_dialog.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_ui_clock.h"

#include "i18n_fixture.h"
#include "kit_test_util.h"
#include "support/snapshot.h"
#include "support/task_outcome.h"
#include "support/theme_in_force.h"

#include <QLabel>
#include <QVBoxLayout>

#include <memory>

#include <gtest/gtest.h>

using testsupport::watch;

namespace {

WActionOption snapshotOption(const QString& key, const QString& label, bool destructive = false)
{
    WActionOption made;
    made.key = key;
    made.label = label;
    made.isDestructiveAction = destructive;
    return made;
}

// The name ends up both in the picture's file name and in the test's name, so it must be unique
// and made of letters, digits or underscores.
struct Mode {
    const char* name;
    bool light;
};

// Nests the page in a navigator and the navigator in the overlay host, so one picture of the root
// takes in the page, whatever is opened over it and the loading overlay.
class SnapshotTest : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override
    {
        kittest::useShippedEnglish();
        WUiClock::instance().setManual(true);
        // Without animations a dialog stands in its final place as soon as it is shown, so the
        // picture does not depend on timing.
        WNavigator::setAnimationsEnabled(false);
        const bool light = GetParam().light;
        // The mode is set before any widget is built, so colours read during construction are
        // already the right ones.
        switcher = std::make_unique<WThemeModeSwitcher>(light ? WThemeMode::light : WThemeMode::dark);
        // The overlay is shared by the whole process, so each run sets its colours in full and
        // does not inherit those of the other mode.
        WLoadingOverlay::instance().setStyle(WLoadingStyle {
            .backgroundColor = QColor::fromRgba(light ? 0xFFE9E9E9 : 0xFF2C2C2E),
            .indicatorColor = light ? Qt::black : Qt::white,
            .progressColor = light ? Qt::black : Qt::white,
            .textColor = light ? Qt::black : Qt::white,
            .indicator = [light](QWidget* parent) -> QWidget* {
                // This runs when the overlay is shown, after SetUp has returned, which is why the
                // lambda captures light by value.
                QColor color = light ? Qt::black : Qt::white;
                color.setAlphaF(0.4);
                return new WLoading(14, color, true, parent);
            },
        });

        page = new QWidget;
        page->setAutoFillBackground(true);
        QPalette palette = page->palette();
        // QColor built from a plain number ignores the alpha byte and is opaque, unlike the
        // fromRgba call above, which reads it.
        palette.setColor(QPalette::Window, light ? QColor(0xFFF5F5F7) : QColor(0xFF1C1C1E));
        palette.setColor(QPalette::WindowText, light ? QColor(0xFF1C1C1E) : QColor(0xFFF2F2F7));
        page->setPalette(palette);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(40, 32, 40, 32);
        auto* heading = new QLabel("Meeting notes", page);
        QFont font = heading->font();
        font.setPixelSize(28);
        font.setBold(true);
        heading->setFont(font);
        column->addWidget(heading);
        auto* body = new QLabel("Weekly sync with the design team. Decisions, open questions and next steps.", page);
        body->setWordWrap(true);
        column->addWidget(body);
        column->addStretch();
        navigator = new WNavigator(page);
        root = new WLoadingOverlayHost(navigator);
        // The same size as in snap, so the layout is not squeezed or stretched for the picture.
        root->resize(900, 620);
    }
    void TearDown() override
    {
        WLoadingUtils::dismiss();
        // The overlay is dismissed before its host goes, and the widgets go before the theme mode
        // they were built under.
        delete root;
        switcher.reset();
        WUiClock::instance().setManual(false);
        kittest::drainEvents();
    }

    // Handles pending events first, so that work started by the call under test has reached the
    // screen. The scene "dialog" in light mode is written as kit_ui_dialog_light. The check asks
    // only for a picture and compares it with nothing.
    void snap(const QString& scene)
    {
        kittest::drainEvents();
        const QImage image = testsupport::writeSnapshot(
            root, QStringLiteral("kit_ui_%1_%2").arg(scene, GetParam().name), QSize(900, 620));
        EXPECT_FALSE(image.isNull());
    }

    testsupport::ThemeInForce theme;
    std::unique_ptr<WThemeModeSwitcher> switcher;
    QWidget* page = nullptr;
    WNavigator* navigator = nullptr;
    QWidget* root = nullptr;
};

} // namespace

TEST_P(SnapshotTest, AlertDialog)
{
    // The outcome is dropped on purpose: nobody answers the dialog, so waiting for the task would
    // never end.
    watch(WPageUtils::showCenterConfirmDialog(
        page, { .title = QString("Delete this note?"), .description = QString("This action cannot be undone.") }));
    snap("dialog");
}

TEST_P(SnapshotTest, IosConfirmDialog)
{
    watch(WPageUtils::showCenterConfirmDialog(page,
        { .title = QString("Leave recording?"),
            .description = QString("The recording so far is kept."),
            .confirmText = QString("Leave"),
            .isDestructiveAction = false,
            .showCancel = true }));
    snap("confirm");
}

TEST_P(SnapshotTest, ActionSheet)
{
    // Only the last option is destructive, so the picture shows both stylings side by side.
    watch(WPageUtils::showModalActionSheet(page,
        { snapshotOption("copy", "Copy"), snapshotOption("share", "Share"), snapshotOption("delete", "Delete", true) }, true,
        QString("Note actions")));
    snap("sheet");
}

TEST_P(SnapshotTest, LoadingOverlay)
{
    WStream<double> percent;
    Completer<void> work;
    // The work stays unfinished until after the picture, because the overlay lasts only as long as
    // the future is pending.
    watch(WLoadingUtils::showAsyncUploading(
        [&](WAsyncLoadingContextPtr) { return work.future(); }, {}, percent, QString("Uploading...")));
    // Sent after the call, once the overlay is there to receive it; 0.4 stands for 40%.
    percent.add(0.4);
    snap("loading");
    work.complete();
}

TEST_P(SnapshotTest, CancellableLoadingDialog)
{
    WStream<double> progress;
    watch(PageUtilsExtension::showLoadingDialogCancelable(page, {}, progress, "Downloading..."));
    progress.add(0.65);
    snap("loading_dialog");
}

TEST_P(SnapshotTest, ModalSheetOverTheScaledPage)
{
    auto* sheet = new QLabel("Choose a template");
    sheet->setAlignment(Qt::AlignCenter);
    sheet->setFixedHeight(260);
    // A plain QLabel paints no background of its own, so without this the page would show through
    // the sheet.
    sheet->setAutoFillBackground(true);
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Window, GetParam().light ? QColor(Qt::white) : QColor(0xFF2C2C2E));
    palette.setColor(QPalette::WindowText, GetParam().light ? QColor(Qt::black) : QColor(Qt::white));
    sheet->setPalette(palette);
    watch(WNavigatorUtils::showModalBottomSheet(page, sheet, { .withModal = true }));
    snap("modal_sheet");
}

TEST_P(SnapshotTest, Toast)
{
    // With the clock under manual control no time passes between showing the toast and taking the
    // picture.
    WLoadingUtils::showToast("Content copied to clipboard");
    snap("toast");
}

// Each scene runs once per mode, and the name function gives readable endings such as Toast/light
// in place of an index.
INSTANTIATE_TEST_SUITE_P(Modes, SnapshotTest, ::testing::Values(Mode { "light", true }, Mode { "dark", false }),
    [](const auto& info) { return std::string(info.param.name); });
