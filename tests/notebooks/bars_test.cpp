/*
 * Checks the notebook page's bars without pictures: which menu entries and buttons appear, where a
 * choice is sent, the geometry of the blur band, the style flag and the chevron. Menu contents and
 * strips come from static or free functions and are compared as plain data, while taps go to real
 * bars. Sharing ends in a recording service that the fixture registers, and other menu choices end
 * in the bar's onAction handler. The UI clock is moved by hand, so the end of an animation can be
 * checked exactly.
 */
#include "bars_fixture.h"
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "support/services/bare_services.h"

#include "data/extensions/notebook_model_extension.h"
#include "kit/config/w_config_provider.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "notebooks/bars/details_page_bottom.h"
#include "notebooks/bars/dp_top.h"
#include "shell/layout/mac_desktop_nav_header.h"
#include "shell/services/export_services.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/widgets/w_container.h"

#include <QBoxLayout>
#include <QLabel>

using namespace notebookstest;

namespace {

// Records what the notebook share sheet would be opened with.
class BarsShareSeam : public testsupport::BareExportServices {
public:
    // Opens no sheet and keeps only the ids, in call order. A missing source is recorded as an
    // empty second value.
    void showNotebookShareSheet(
        QWidget*, const NotebookModel& notebook, const std::optional<SourceModel>& source) override
    {
        shared.append({ notebook.id, source ? source->id : std::nullopt });
    }
    QList<std::pair<std::optional<qint64>, std::optional<qint64>>> shared;
};

// The notebook id 9 matches the notebook used by most of these tests.
SourceModel barsSource(qint64 id, const QString& type, bool pdfFile = false, bool local = false)
{
    SourceModel source;
    source.id = id;
    source.nid = 9;
    source.type = type;
    if (pdfFile) {
        // The payload is optional, so it has to be created before a field in it can be set.
        source.payload.emplace();
        source.payload->remote_url = QString();
    }
    if (local)
        source.is_local = true;
    return source;
}

QStringList barsIds(const QList<WPopupMenuItem>& items)
{
    QStringList ids;
    for (const WPopupMenuItem& item : items)
        ids.append(item.id);
    return ids;
}

class BarsTest : public BarsFixture {
protected:
    void SetUp() override
    {
        BarsFixture::SetUp();
        // Registered after the base set-up, so this recorder is the one in place when a test
        // starts.
        seam = std::make_shared<BarsShareSeam>();
        Services::set<ExportServices>(seam);
    }

    std::shared_ptr<BarsShareSeam> seam;
};

} // namespace

TEST_F(BarsTest, TopBarMenuTable)
{
    NotebookModel plain = notebook(9, "Weekly sync");
    NotebookModel local = plain;
    local.is_local = true;
    local.stat = -3;
    NotebookModel pinned = plain;
    pinned.stat = 1;
    const QList<SourceModel> one { barsSource(1, "audio2") };
    const QList<SourceModel> two { barsSource(1, "audio2"), barsSource(2, "text2") };
    // Lists are compared whole, so the order and the divider count as much as the entries.
    const QStringList full { "toggle", "share", "edit", "folder", "_divider", "delete" };
    // Each row changes one thing against the full menu. A local-only notebook loses toggle and
    // share, and two sources lose share alone. A "text2" source adds edit_source right after edit,
    // unless the source is itself local.
    const struct {
        const char* name;
        NotebookModel notebook;
        std::optional<SourceModel> source;
        QList<SourceModel> sources;
        QStringList ids;
    } cases[] {
        { "plain", plain, std::nullopt, {}, full },
        { "local-only", local, std::nullopt, one, { "edit", "folder", "_divider", "delete" } },
        { "two sources", plain, two[0], two, { "toggle", "edit", "folder", "_divider", "delete" } },
        { "text source", plain, barsSource(3, "text2"), one,
            { "toggle", "share", "edit", "edit_source", "folder", "_divider", "delete" } },
        { "pdf file", plain, barsSource(3, "pdf2", true), one, full },
        { "local text", plain, barsSource(3, "text2", false, true), one, full },
        { "audio", plain, barsSource(3, "audio2"), one, full },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(barsIds(DpTop::menuItems(c.notebook, c.source, c.sources, false)), c.ids) << c.name;
        DpTop bar({ .notebook = c.notebook, .source = c.source, .sources = c.sources });
        // The bar's own share button depends on the number of sources alone: it is there for none
        // or one and gone from two on.
        EXPECT_EQ(bar.shareButton() != nullptr, c.sources.size() < 2) << c.name;
    }

    // The pin title follows a toggle.
    EXPECT_EQ(DpTop::menuItems(pinned, std::nullopt, {}, false).first().title, wTr(Msg::commonRemoveFavorite));
    // Starts from the favourite state, so the toggled value must turn the title from removing to
    // adding.
    pinned.stat = NotebookModelExtension::getToggleStat(pinned);
    EXPECT_EQ(DpTop::menuItems(pinned, std::nullopt, {}, false).first().title, wTr(Msg::commonFavorite));
    const QList<WPopupMenuItem> items = DpTop::menuItems(plain, std::nullopt, {}, false);
    EXPECT_TRUE(items.last().isDestructive);
    // Index 2 is "edit" in the full menu, after toggle and share.
    EXPECT_EQ(items[2].title, wTr(Msg::detailsNotebookRename));
}

TEST_F(BarsTest, ShareGoesThroughTheSeamAndOtherChoicesToTheDispatcher)
{
    QStringList actions;
    // Captures the list by reference, so the list is declared before the bars that may call this.
    const auto onAction = [&](const QString& id) { actions.append(id); };
    DpTop withSource({ .notebook = notebook(9), .source = barsSource(4, "audio2"), .onAction = onAction });
    Ui::tap(withSource.shareButton());
    withSource.chooseMenuItem("share");
    withSource.chooseMenuItem("delete");
    DpTop without({ .notebook = notebook(10), .onAction = onAction });
    Ui::tap(without.shareButton());
    using Shared = QList<std::pair<std::optional<qint64>, std::optional<qint64>>>;
    // The button and the menu's "share" take the same route, hence { 9, 4 } twice. The bar without
    // a source still shares its notebook, and neither path calls onAction.
    EXPECT_EQ(seam->shared, (Shared { { 9, 4 }, { 9, 4 }, { 10, std::nullopt } }));
    EXPECT_EQ(actions, QStringList { "delete" });
}

TEST_F(BarsTest, TopBarForms)
{
    // Only the embedded form has a title view. For the plain form the accessor returns null, so
    // callers must check it.
    DpTop embedded({ .notebook = notebook(9, "Weekly sync"), .macEmbedded = true });
    ASSERT_NE(embedded.titleView(), nullptr);
    EXPECT_NE(embedded.findChild<MacDesktopNavHeader*>(), nullptr);
    DpTop plain({ .notebook = notebook(9, "Weekly sync") });
    EXPECT_EQ(plain.titleView(), nullptr) << "the plain bar draws no title";
}

TEST_F(BarsTest, BandGeometry)
{
    // A height of 96 gives 96 / 12 = 8 strips. They start at 14 and go down in steps of 12, while
    // the blur grows by a half each time: strip 0 is at 14 with sigma 1, strip 3 at 50 with 2.5.
    const QList<DetailsBandStrip> strips = detailsBandStrips(96);
    ASSERT_EQ(strips.size(), 8);
    for (int k = 0; k < 8; ++k) {
        EXPECT_DOUBLE_EQ(strips[k].top, 14 + 12 * k);
        EXPECT_DOUBLE_EQ(strips[k].height, 12);
        EXPECT_DOUBLE_EQ(strips[k].sigma, 1 + k / 2.0);
    }
    EXPECT_DOUBLE_EQ(strips.last().top, 98) << "past the band: clipped away";
    EXPECT_DOUBLE_EQ(strips.last().sigma, 4.5);
    // The count is rounded up: 12 fits one strip exactly, and a single unit more needs a second.
    EXPECT_EQ(detailsBandStrips(12).size(), 1);
    EXPECT_EQ(detailsBandStrips(13).size(), 2);
}

TEST_F(BarsTest, BottomBarStyleFollowsTheFlag)
{
    // Only a JSON boolean true turns the glass style on. The string "true", the number 1 and a
    // missing key all leave the gradient style.
    const struct {
        Json config;
        bool glass;
    } cases[] { { Json::object(), false }, { Json { { "use_ios26_widgets", "true" } }, false },
        { Json { { "use_ios26_widgets", 1 } }, false }, { Json { { "use_ios26_widgets", true } }, true } };
    for (const auto& c : cases) {
        // The configuration is mounted before the bar is built, because the bar takes its style
        // from it.
        useConfig(c.config);
        EXPECT_EQ(DetailsPageBottom::useGlassStyle(), c.glass) << c.config.dump();
        DetailsPageBottom bar({ .sheetShowing = true });
        EXPECT_EQ(bar.glass(), c.glass);
        EXPECT_DOUBLE_EQ(bar.opacity(), c.glass ? 0.0 : 1.0) << "transparent while the sheet shows, glass only";
        // Closing the sheet must bring the bar back in both styles, with no clock step needed.
        bar.setSheetShowing(false);
        EXPECT_DOUBLE_EQ(bar.opacity(), 1.0);
    }
    // The first argument selects the glass style and the second the dark mode.
    EXPECT_TRUE(DetailsPageBottom::resolveButtonLook(false, false).gradient.has_value());
    EXPECT_TRUE(DetailsPageBottom::resolveButtonLook(true, false).capsule);
    EXPECT_EQ(DetailsPageBottom::resolveButtonLook(true, false).fill, WColors::black) << "tinted black in light mode";
}

TEST_F(BarsTest, ButtonsCallTheirHandlersAndTheChevronFollowsTheSheet)
{
    int templates = 0;
    int asks = 0;
    DetailsPageBottom bar({ .onTemplates = [&] { ++templates; }, .onAsk = [&] { ++asks; } });
    bar.resize(600, int(DetailsPageBottom::height()));
    // The bar needs a real layout for the taps, but no window on the display.
    bar.setAttribute(Qt::WA_DontShowOnScreen);
    bar.show();
    QApplication::processEvents();
    Ui::tap(bar.templatesButton());
    Ui::tap(bar.askButton());
    EXPECT_EQ(templates, 1);
    EXPECT_EQ(asks, 1);
    EXPECT_DOUBLE_EQ(bar.chevron()->turns(), 0);
    bar.setSheetShowing(true);
    // Goes 20 ms past the end of the turn, so the value read is the final one and not a step on
    // the way. A half turn, 0.5, points the chevron the other way.
    WUiClock::instance().advance(RotatableWidget::kDurationMs + 20);
    EXPECT_DOUBLE_EQ(bar.chevron()->turns(), 0.5);
    Ui::tap(bar.templatesButton());
    EXPECT_EQ(templates, 2) << "the page decides whether a second sheet opens";
    bar.setSheetShowing(false);
    WUiClock::instance().advance(RotatableWidget::kDurationMs + 20);
    // Closing turns the chevron back to 0; it does not go on to a full turn of 1.
    EXPECT_DOUBLE_EQ(bar.chevron()->turns(), 0);
}
