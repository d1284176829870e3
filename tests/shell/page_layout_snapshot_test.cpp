/*
 * Renders a whole desktop window with a sidebar and a page, saves it as an image and probes one
 * pixel for the page's background. The window is assembled by helpers that read the current theme
 * and the window's width while they build, so the theme and size must be set before they run.
 * Wrapping the page in a sub-page scope switches it from its standard form to its embedded one.
 * The window is also attached to the shared screen utility, which has to be reset before the next
 * window is built.
 */
#include "page_layout_fixture.h"

#include "shell/layout/mac_desktop_content.h"
#include "shell/layout/mac_resizable_sidebar_layout.h"
#include "shell/layout/mac_titlebar_sidebar_toggle.h"
#include "shell/layout/page_layout.h"
#include "support/snapshot.h"
#include "ui_kit/widgets/w_button.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_default_text_style.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_text.h"

#include <QVBoxLayout>

namespace {

// A stand-in for the home sidebar: a panel with a few entries below the title-bar row.
QWidget* sidebarPanel()
{
    const WColorTheme& c = myColorTheme();
    const WTextTheme& t = myTextTheme();
    QList<QWidget*> rows;
    // One entry gets neutral5 as its fill and the rest neutral8, so the image shows a selected row
    // among plain ones.
    for (const char* entry : { "All notebooks", "Recent", "Folders", "Shared with me" })
        rows.append(new WContainer({ .child = new WText(QString::fromUtf8(entry), { .style = t.mainbodyMedium }),
            .radius = 8,
            .color = QString::fromUtf8(entry) == QStringLiteral("All notebooks") ? c.neutral5 : c.neutral8,
            .padding = QMarginsF(12, 8, 12, 8) }));
    return new WContainer({ .child = WColumn::start(rows, { .gap = 4 }),
        .color = theming(WColor(0xFFF3F3F5), WColor(0xFF232325)),
        .padding = QMarginsF(12, 60, 12, 12) });
}

// Page content lined up with the header's title.
QWidget* pageBody(QWidget* context)
{
    const WColorTheme& c = myColorTheme();
    const WTextTheme& t = myTextTheme();
    auto* card = pageCard(WColumn::start(
        {
            new WText(QStringLiteral("Summary"), { .style = t.titleMedium }),
            new WText(QStringLiteral("The team agreed on the release plan and split the "
                                     "remaining work between design and engineering."),
                { .style = t.mainbodyMedium }),
        },
        { .gap = 8 }));
    auto* body = WColumn::start(
        {
            new WText(QStringLiteral("Recorded on 12 March, 42 minutes"),
                { .style = t.mainbodySmall.copyWith({ .color = c.neutral2 }) }),
            card,
            new WText(QStringLiteral("Action items"), { .style = t.titleMedium }),
            new WText(QStringLiteral("Send the revised timeline to the stakeholders before Friday."),
                { .style = t.mainbodyMedium }),
        },
        { .gap = 14 });
    // The stretch below the body takes the spare height, so the text and card stay packed at the
    // top in a tall window.
    auto* padded = new QWidget;
    auto* layout = new QVBoxLayout(padded);
    // The padding depends on the width of the context's window and is read once here. A later
    // resize would not move this body, which is why buildWindow sizes the window before calling
    // this.
    const QMarginsF side = MacDesktopNavHeader::titlePaddingFor(context);
    layout->setContentsMargins(int(side.left()), 12, int(side.right()), 0);
    layout->addWidget(body);
    layout->addStretch(1);
    return padded;
}

QWidget* shareButton()
{
    const WColorTheme& c = myColorTheme();
    return new WButton(
        c.neutral5, new WRow({ new WText(QStringLiteral("Share")) }), true, [] {}, QMarginsF(14, 6, 14, 6), 8);
}

// The main window: sidebar, the page over the content area, the title-bar toggle.
QWidget* buildWindow(QSize size, bool embedded)
{
    auto* window = new QWidget;
    window->resize(size);
    // The main window's own background, as the host paints it under the views.
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, myColorTheme().background.toQColor());
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    // This changes state shared by the whole process, so each window built here needs a matching
    // reset of WScreenUtil.
    WScreenUtil::instance().attachWindow(window);
    WDefaultTextStyle::apply(window, myTextTheme().mainbodyMedium);

    auto* page = new PageLayout({
        .title = QStringLiteral("Weekly planning notes"),
        .suffix = shareButton(),
        .body = pageBody(window),
    });
    QWidget* content = page;
    if (embedded) {
        // The page must end up under this scope to count as embedded. The zero margins keep the
        // wrapper from shifting it, so both variants fill the same content area.
        auto* scope = new CountingSubPageScope;
        auto* scopeLayout = new QVBoxLayout(scope);
        scopeLayout->setContentsMargins(0, 0, 0, 0);
        scopeLayout->addWidget(page);
        content = scope;
    }
    auto* sidebar = new MacResizableSidebarLayout({
        .sidebarVisible = true,
        .sidebarWidth = 240,
        .contentBackground = myColorTheme().background,
        .sidebar = sidebarPanel(),
        .content = content,
    });
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sidebar);
    // The toggle is given the window directly and stays out of the layout, so it takes no room
    // from the sidebar or the page.
    new MacTitlebarSidebarToggle(
        true, [] {}, window);
    return window;
}

// Undoes the window attachment even when a failed ASSERT leaves the test before the reset at the
// end of its loop.
class PageLayoutSnapshotTest : public PageLayoutTest {
protected:
    void TearDown() override
    {
        WScreenUtil::instance().reset();
        PageLayoutTest::TearDown();
    }
};

} // namespace

TEST_F(PageLayoutSnapshotTest, EmbeddedAndStandardWithASidebarInLightAndDark)
{
    // Light has to come first: useDark is called on the second round and nothing in the loop
    // switches back.
    for (const bool dark : { false, true }) {
        if (dark)
            useDark();
        // The two widths lie on either side of the narrow-window limit: 1280 is the first width
        // that is not narrow, and 1000 gets the wider title insets.
        for (const QSize size : { QSize(1280, 800), QSize(1000, 800) }) {
            for (const bool embedded : { true, false }) {
                std::unique_ptr<QWidget> window(buildWindow(size, embedded));
                // The two-argument call fills %1 and %2, then the width and height fill %3 and %4,
                // for example shell_page_layout_embedded_dark_1000x800. The eight combinations
                // therefore get eight different names.
                const QString name = QStringLiteral("shell_page_layout_%1_%2_%3x%4")
                                         .arg(embedded ? "embedded" : "standard", dark ? "dark" : "light")
                                         .arg(size.width())
                                         .arg(size.height());
                const QImage image = testsupport::writeSnapshot(window.get(), name, size);
                ASSERT_FALSE(image.isNull());
                auto* page = window->findChild<PageLayout*>();
                ASSERT_NE(page, nullptr);
                EXPECT_EQ(page->isEmbedded(), embedded) << name.toStdString();
                // The page's background shows right of the sidebar, below the header.
                const qreal dpr = image.devicePixelRatio();
                // Four points in from the page's bottom right corner, clear of the text. The image
                // is addressed in device pixels, so at a ratio of 2 a probe at (1276, 796) reads
                // pixel (2552, 1592).
                const QPoint probe = page->mapTo(window.get(), QPoint(page->width() - 4, page->height() - 4));
                EXPECT_EQ(image.pixel(int(probe.x() * dpr), int(probe.y() * dpr)), myColorTheme().background.value())
                    << name.toStdString();
                WScreenUtil::instance().reset();
            }
        }
    }
}
