/*
 * Opens real sheets over a page, takes a snapshot of the navigator and compares its pixels with
 * the colours the theme and the sheets report. One test puts a loud button behind each sheet to
 * show that the surface hides it, one measures the scroll bar and its thumb, and one looks at the
 * icons and titles of menu rows. Each runs in light and then in dark mode. The order matters: the
 * mode is set first, then the navigator is opened, then the sheet, and events are processed before
 * any geometry is read or picture taken.
 */
#include "sheets_fixture.h"

#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_navigator_utils.h"
#include "support/pixels.h"
#include "support/snapshot.h"
#include "support/task_outcome.h"
#include "ui_kit/app/w_app_wrapper.h"
#include "ui_kit/scroll/w_scroll_bar2.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/sheets/t_blur_menu_container.h"
#include "ui_kit/sheets/t_draggable_menu_sheet.h"
#include "ui_kit/sheets/title_sheet.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleOptionSlider>

namespace {

using testsupport::blendOver;
using testsupport::channelDistance;

// A sheet opened over the page, the colour it paints and a spot of its bare surface (in the
// sheet's coordinates, once shown).
struct SurfaceCase {
    const char* name;
    std::function<QWidget*(QWidget* page)> open; // answers the view showing the surface
    // A function and not a stored colour: the cases are built once, while the colour has to be
    // read again after the mode has changed.
    std::function<WColor()> surface;
    // Takes the shown view because some spots depend on its width, which is known only after
    // layout.
    std::function<QPoint(QWidget* view)> bareSpot;
};

// Builds menu items from pairs of icon and name. The pair "📝" and "Summary" gives the id "summary"
// and the description "What the summary template writes".
QList<WOptionItem> menuRows(const QList<std::pair<QString, QString>>& rows)
{
    QList<WOptionItem> items;
    for (const auto& [icon, name] : rows) {
        WOptionItem item = optionItem(name.toLower(), name);
        item.icon = icon;
        item.description = QStringLiteral("What the %1 template writes").arg(name.toLower());
        items.append(item);
    }
    return items;
}

WText* body(const QString& text)
{
    return new WText(text, { .style = myTextTheme().mainbodyMedium });
}

const std::vector<SurfaceCase>& surfaceCases()
{
    // Built on the first call and shared by both modes. The functions capture nothing and make a
    // new sheet at each call, so no widget is carried over from one pass to the next.
    static const std::vector<SurfaceCase> cases {
        { "menu_sheet",
            [](QWidget* page) -> QWidget* {
                testsupport::watch(TDraggableMenuSheet::show(
                    page, menuRows({ { "📝", "Summary" }, { "📋", "Meeting" }, { "📖", "Study" } }),
                    [](const WOptionItem&) {}, 432));
                // The sheet is created inside show(), so it is fetched from the route now on top.
                // A view of another type gives nullptr, which the test reports before it maps any
                // point.
                auto* sheet = qobject_cast<TDraggableMenuSheet*>(WNavigator::of(page)->currentRoute()->view());
                return sheet ? sheet->panel() : nullptr;
            },
            [] { return TBlurMenuContainer::fill(); },
            // Beside the drag handle, above the first row.
            [](QWidget*) { return QPoint(60, 8); } },
        { "common_sheet",
            [](QWidget* page) -> QWidget* {
                auto* sheet = new CommonSheet({ .title = QString("Rename"), .child = body("Content") });
                testsupport::watch(WNavigatorUtils::showModalBottomSheet(page, sheet));
                return sheet;
            },
            [] { return CommonSheet::resolveLook(std::nullopt).background; }, [](QWidget*) { return QPoint(14, 4); } },
        { "title_sheet",
            [](QWidget* page) -> QWidget* {
                auto* sheet = new TitleSheet(body("Choose how the transcript is laid out."), "Transcript options");
                testsupport::watch(WNavigatorUtils::showModalBottomSheet(page, sheet));
                return sheet;
            },
            [] { return TitleSheet::resolveLook(std::nullopt).background; },
            [](QWidget* view) { return QPoint(view->width() - 40, 3); } },
        { "closable_sheet",
            [](QWidget* page) -> QWidget* {
                auto* sheet = new CommonClosableSheet("Share", body("Copy the link."));
                testsupport::watch(WNavigatorUtils::showModalBottomSheet(page, sheet));
                return sheet;
            },
            [] { return myColorTheme().sheet; }, [](QWidget* view) { return QPoint(view->width() / 2, 4); } },
    };
    return cases;
}

// The option QScrollBar paints itself with.
QStyleOptionSlider sliderOption(const QScrollBar* bar)
{
    // QScrollBar fills such an option in a protected method, so the same fields are copied here
    // from its public getters. The style needs them to work out where the thumb and the arrows
    // lie: a missing range or page step would give a wrong thumb.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    // Position and value can differ while a thumb is dragged with tracking off, so both are passed
    // on.
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    // initFrom() knows only general widget state, so the orientation flag has to be added by hand.
    if (bar->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    return option;
}

class SheetSurfacesTest : public SheetsTest {
protected:
    // A large, loud button on the page's lower part, where sheets rise over it.
    void addButtonBehind()
    {
        auto* button = new WContainer({ .onTap = [] {}, .radius = 14, .color = WColor(0xFFE0209C) }, page);
        // Covers y from 300 to 779, which is why the test demands that the checked spot lies below
        // 300.
        button->setGeometry(40, 300, 1200, 480);
        button->show();
    }
};

} // namespace

TEST_F(SheetSurfacesTest, SheetsPaintAnOpaqueSurfaceOverTheButtonsBehindThem)
{
    for (const bool dark : { false, true }) {
        // Held for the whole pass, so every sheet of the pass is opened under the same mode. In
        // light mode the pointer stays empty.
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? darkMode() : nullptr;
        for (const SurfaceCase& c : surfaceCases()) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            // Comes before addButtonBehind(), which makes the button a child of page.
            openNavigator();
            addButtonBehind();
            QWidget* view = c.open(page);
            ASSERT_NE(view, nullptr);
            // Lets the route and its layouts settle; the view's position and width are read right
            // after this.
            QApplication::processEvents();
            const QPoint spot = view->mapTo(navigator.get(), c.bareSpot(view));
            // The spot lies over the button.
            ASSERT_GT(spot.y(), 300);
            const QImage image = testsupport::writeSnapshot(
                navigator.get(), QStringLiteral("ui_kit_sheet_over_button_%1.%2").arg(c.name, dark ? "dark" : "light"));
            // The spot is in navigator coordinates and is used on the image unscaled, so one image
            // pixel has to stand for one widget unit. name() leaves out the alpha value, so the
            // next line checks that separately.
            EXPECT_EQ(image.pixelColor(spot).name(), c.surface().toQColor().name()) << spot.x() << "," << spot.y();
            EXPECT_EQ(c.surface().toQColor().alpha(), 255);
            WNavigatorUtils::safePop(page);
            QApplication::processEvents();
        }
    }
}

TEST_F(SheetSurfacesTest, ScrollAreasOnSheetsShowTheAppsThinThemedScrollBar)
{
    // 120 lines are far more than an editor with a minimum height of 300 is expected to show at
    // once, so there is something to scroll.
    QStringList lines;
    for (int i = 1; i <= 120; ++i)
        lines.append(QStringLiteral("%1. A line of notes taken during the meeting.").arg(i));
    // A scroll area of the kit's frames and a plain text editor, as sheets of several screens hold.
    const std::vector<std::pair<QString, std::function<QWidget*()>>> sheets {
        { "text_sheet",
            [&] {
                auto* editor = new QPlainTextEdit(lines.join(QLatin1Char('\n')));
                editor->setMinimumHeight(300);
                // Styled as the app's editors are: a type rule, which leaves the scroll bar alone.
                editor->setStyleSheet(
                    QStringLiteral("QPlainTextEdit { background: transparent; color: %1; border: none; }")
                        .arg(myColorTheme().text.toQColor().name()));
                return new CommonSheet({ .title = QString("Rough notes"), .child = editor });
            } },
        { "title_sheet",
            [] {
                auto* tall = new QWidget;
                // Content 2000 high forces the sheet to scroll.
                tall->setMinimumHeight(2000);
                return new TitleSheet(tall, "Transcript options");
            } },
    };
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? darkMode() : nullptr;
        for (const auto& [name, make] : sheets) {
            SCOPED_TRACE(name.toStdString() + (dark ? " dark" : " light"));
            // The app's own wrapper puts its style in force, as in the running app.
            WAppWrapper app(nullptr);
            openNavigator();
            QWidget* sheet = make();
            testsupport::watch(WNavigatorUtils::showModalBottomSheet(page, sheet));
            QApplication::processEvents();
            QScrollBar* bar = nullptr;
            // The search goes through all descendants, as the bar belongs to a scroll area inside
            // the sheet. Hidden bars, horizontal ones and those with nothing to scroll are passed
            // over; if several remain, the last one is used.
            for (QScrollBar* candidate : sheet->findChildren<QScrollBar*>()) {
                if (candidate->isVisible() && candidate->orientation() == Qt::Vertical && candidate->maximum() > 0)
                    bar = candidate;
            }
            ASSERT_NE(bar, nullptr);
            EXPECT_LE(bar->width(), WScrollBar2::kThickness);
            const QStyleOptionSlider option = sliderOption(bar);
            // An empty rectangle means that the style reserves no room for the arrow buttons.
            for (const QStyle::SubControl arrow : { QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine })
                EXPECT_TRUE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar).isEmpty());

            const QImage image = testsupport::writeSnapshot(
                navigator.get(), QStringLiteral("ui_kit_sheet_scroll_bar_%1.%2").arg(name, dark ? "dark" : "light"));
            const QRect thumb
                = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
            ASSERT_FALSE(thumb.isEmpty());
            // The thumb over the bar's bare track, which shows what lies behind the bar.
            const QPoint centre = bar->mapTo(navigator.get(), thumb.center());
            // Picks a point in the middle of the longer free stretch beside the thumb. On a bar
            // 300 high with a thumb from 0 to 99, the top is not past 150, so the point is (99 +
            // 300) / 2 = 199, below the thumb. With the thumb's top at 200 it is 100, above it.
            const int trackY = thumb.top() > bar->height() / 2 ? thumb.top() / 2 : (thumb.bottom() + bar->height()) / 2;
            const QPoint track = bar->mapTo(navigator.get(), QPoint(thumb.center().x(), trackY));
            // The thumb is the theme's neutral1 at 30 percent, so its colour depends on what lies
            // beneath. Blending it over the sampled track pixel gives the expected result without
            // naming the sheet's colour; the tolerance of 3 allows for rounding.
            const QColor expected
                = blendOver(myColorTheme().neutral1.withOpacity(0.3).toQColor(), image.pixelColor(track));
            EXPECT_LE(channelDistance(image.pixelColor(centre), expected), 3)
                << image.pixelColor(centre).name().toStdString() << " vs " << expected.name().toStdString();
            WNavigatorUtils::safePop(page);
            QApplication::processEvents();
        }
    }
}

TEST_F(SheetSurfacesTest, MenuRowTitlesShareOneXAndTheirIconsShowInBothModes)
{
    // Emoji of different widths, one a font draws in black only, and a monochrome SVG.
    const QList<WOptionItem> rows = menuRows({ { "📝", "Summary" }, { "✍️", "Quiz" },
        { "svgs/templates/quiz.svg", "Questions" }, { "🎙️", "Quotes" } });
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? darkMode() : nullptr;
        openNavigator();
        testsupport::watch(TDraggableMenuSheet::show(
            page, rows, [](const WOptionItem&) {}, 600));
        auto* sheet = top<TDraggableMenuSheet>();
        ASSERT_NE(sheet, nullptr);
        QApplication::processEvents();
        const QImage image = testsupport::writeSnapshot(
            navigator.get(), QStringLiteral("ui_kit_menu_sheet_icons.%1").arg(dark ? "dark" : "light"));
        // Has to stop the test on a wrong count, since first() on an empty list is invalid.
        ASSERT_EQ(sheet->rows().size(), rows.size());
        const int titleX = sheet->rows().first()->titleArea()->mapTo(navigator.get(), QPoint(0, 0)).x();
        const QColor surface = TBlurMenuContainer::fill().toQColor();
        int checked = 0;
        for (TDraggableMenuRow* row : sheet->rows()) {
            SCOPED_TRACE(row->item().name.toStdString());
            const QPoint title = row->titleArea()->mapTo(navigator.get(), QPoint(0, 0));
            EXPECT_EQ(title.x(), titleX);
            // The icon, left of the title: enough of it stands out from the panel.
            const QPoint rowAt = row->mapTo(navigator.get(), QPoint(0, 0));
            // A row that reaches past the picture cannot be judged by its pixels. Its title
            // position has been compared by then, so only the icon check is skipped.
            if (!image.rect().contains(QRect(rowAt, row->size())))
                continue; // the sheet opens just short of its full height
            ++checked;
            int visible = 0;
            // Scans the strip from the row's left edge to the title. Only pixels more than 120
            // away from the panel's colour count, so an icon drawn in nearly that colour scores
            // nothing and fails.
            for (int y = rowAt.y(); y < rowAt.y() + row->height(); ++y) {
                for (int x = rowAt.x(); x < title.x(); ++x)
                    visible += channelDistance(image.pixelColor(x, y), surface) > 120 ? 1 : 0;
            }
            EXPECT_GT(visible, 20);
        }
        // At least three of the four rows must have been examined; otherwise the skip above could
        // let the test pass without looking at any icon.
        EXPECT_GE(checked, 3);
        WNavigatorUtils::safePop(page);
        QApplication::processEvents();
    }
}
