/*
 * Writes pictures of the template picker, the editor page and the outline sections in light and
 * dark mode. forEachMode() runs a drawing function once per mode and closes what it opened, so the
 * function must create its views anew in each run. Few values are checked; the image files are the
 * main result.
 */
#include "templates_fixture.h"

#include "notes/templates/outline_section.h"
#include "support/snapshot.h"

#include <QVBoxLayout>

using namespace templatestest;

namespace {

class TemplatesSnapshotTest : public TemplatesFixture {
protected:
    // Gives the user one template of type "meeting" and one of type "email_copied", so the picker
    // has records of its own to show beside the built-in ones.
    void seedOwn()
    {
        server.addRecord(QStringLiteral("zub_templates"),
            Json { { "id", 3 }, { "type", "meeting" }, { "title", "Sprint retro" }, { "lang", "en-US" },
                { "content", "List what went well, what did not, and who does what next sprint." } });
        server.addRecord(QStringLiteral("zub_templates"),
            Json { { "id", 5 }, { "type", "email_copied" }, { "title", "Email" }, { "content", "Write an email." } });
        await(templates->init());
    }

    void forEachMode(const std::function<void(bool dark)>& shoot)
    {
        // Light comes first because useDark() replaces the navigator and the fixture keeps dark
        // mode until TearDown().
        for (bool isDark : { false, true }) {
            if (isDark)
                useDark();
            shoot(isDark);
            // Pops back to the first page, so a sheet or editor left open does not appear in a
            // later picture.
            while (navigator->canPop())
                navigator->pop();
            drain();
        }
    }
    // Joins name and mode: "template_page" becomes "template_page_dark" or "template_page_light",
    // so the two runs do not overwrite each other's file.
    static QString named(const char* name, bool dark)
    {
        return QLatin1String(name) + (dark ? QStringLiteral("_dark") : QStringLiteral("_light"));
    }
};

} // namespace

TEST_F(TemplatesSnapshotTest, PickerAllAndOneCategory)
{
    seedOwn();
    forEachMode([&](bool isDark) {
        // Opened inside the function because the sheet of the light run is gone by the time the
        // dark run starts.
        TemplateSheet* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        const QImage all = testsupport::writeSnapshot(navigator.get(), named("template_sheet_all", isDark));
        EXPECT_FALSE(all.isNull());
        tap(sheet->chip("_customized"));
        testsupport::writeSnapshot(navigator.get(), named("template_sheet_customized", isDark));
        tap(sheet->chip("meeting"));
        testsupport::writeSnapshot(navigator.get(), named("template_sheet_meeting", isDark));
    });
}

TEST_F(TemplatesSnapshotTest, PickerInANarrowWindow)
{
    // The size is set before the navigator is rebuilt, so the new page is laid out with the scale
    // for 440 points.
    setWindowWidth(440);
    openNavigator(QSize(440, 700));
    openSheet();
    testsupport::writeSnapshot(navigator.get(), QStringLiteral("template_sheet_narrow_light"));
}

TEST_F(TemplatesSnapshotTest, EditorPage)
{
    seedOwn();
    forEachMode([&](bool isDark) {
        // The push lasts until the page closes, so it is watched and not awaited.
        testsupport::watch(
            navigator->push(new WRoute(new TemplatePage(templates->getById(3), [](QWidget*, const TemplateModel&) {}),
                { .kind = WRouteKind::page })));
        drain();
        testsupport::writeSnapshot(navigator.get(), named("template_page", isDark));
        // The first editor is closed here, leaving a single editor open for forEachMode() to pop.
        navigator->pop();
        // Without a template the page opens empty, as for a new one.
        testsupport::watch(navigator->push(new WRoute(
            new TemplatePage(std::nullopt, [](QWidget*, const TemplateModel&) {}), { .kind = WRouteKind::page })));
        drain();
        testsupport::writeSnapshot(navigator.get(), named("template_page_new", isDark));
    });
}

TEST_F(TemplatesSnapshotTest, OutlineSections)
{
    forEachMode([&](bool isDark) {
        QWidget page;
        testsupport::fillThemeBackground(page);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(16);
        column->addWidget(
            new OutlineSection(OutlineSection::slideCaption(0), QStringLiteral("Why the launch slipped")));
        // An empty body, to show how a section looks with a caption alone.
        column->addWidget(new OutlineSection(OutlineSection::slideCaption(1), QString()));
        // Thirty long lines put far more text into one section than into its neighbours.
        QStringList lines;
        for (int i = 1; i <= 30; ++i)
            lines.append(QStringLiteral("Point %1 of a long outline line that wraps").arg(i));
        column->addWidget(new OutlineSection(OutlineSection::slideCaption(2), lines.join(QLatin1Char('\n'))));
        // The stretch takes up spare height, so the short sections are not pulled apart.
        column->addStretch(1);
        testsupport::writeSnapshot(&page, named("outline_section", isDark), QSize(520, 760));
    });
}
