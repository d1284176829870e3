#include "page_exit_fixture.h"

#include "kit/theme/w_theme_context.h"
#include "shell/layout/mac_desktop_content.h"
#include "support/services/service_placeholder_page.h"

#include <cmath>

namespace {

struct PageInsetCase {
    const char* name;
    // Signed in, the pages open over the home page's content area beside the sidebar; signed
    // out, over the whole window.
    bool signedIn;
    bool dark;
    QSize size;
};

// A widget's rectangle in the window's coordinates.
QRect pageInsetRect(const QWidget* widget, const QWidget* window)
{
    return QRect(widget->mapTo(window, QPoint()), widget->size());
}

class PageInsetSnapshotTest : public PageExitTest, public ::testing::WithParamInterface<PageInsetCase> { };

} // namespace

// A finished page and a placeholder page keep their header controls inside the content insets and
// start the title and the body at one x, in both themes, at a wide and a narrow width.
TEST_P(PageInsetSnapshotTest, HeaderControlsKeepTheInsetsAndTitleAndBodyLineUp)
{
    const PageInsetCase& c = GetParam();
    QWidget* from = startApp(c.signedIn, c.dark, c.size);
    ASSERT_NE(from, nullptr);
    ASSERT_EQ(isLightMode(), !c.dark);
    MacDesktopSubPageController& controller = MacDesktopSubPageController::instance();
    const int side = int(std::lround(MacDesktopContent::horizontalInset()));
    const int top = int(std::lround(MacDesktopContent::topInset()));

    struct Page {
        const char* name;
        std::function<QWidget*()> build;
        QString bodyText;
    };
    const QList<Page> pages {
        { "framed", [] { return pageExitFramedPage(); }, QStringLiteral("PageBodyText") },
        { "placeholder", [] { return new ServicePlaceholderPage(Msg::pageTimelineTimeline); }, QString() },
    };
    for (const Page& page : pages) {
        const QString name = QStringLiteral("shell_page_insets_%1_%2_%3_%4")
                                 .arg(page.name, c.name, c.dark ? "dark" : "light")
                                 .arg(c.size.width());
        const std::string label = name.toStdString();
        testsupport::watch(WNavigatorUtils::push(from, page.build()));
        settle();
        const QImage image = testsupport::writeSnapshot(&window, name);
        ASSERT_FALSE(image.isNull()) << label;
        PageLayout* frame = shownPage();
        ASSERT_NE(frame, nullptr) << label;
        ASSERT_TRUE(frame->isEmbedded()) << label;

        // The back control clear of the left and top edges.
        ASSERT_NE(frame->backControl(), nullptr) << label;
        const QRect back = pageInsetRect(frame->backControl(), &window);
        EXPECT_GE(back.left(), side) << label;
        EXPECT_GE(back.top(), top) << label;

        // The "…" control clear of the right and top edges.
        if (QWidget* more = frame->findChild<QWidget*>(QStringLiteral("PageMoreButton"))) {
            const QRect rect = pageInsetRect(more, &window);
            EXPECT_GE(window.width() - (rect.left() + rect.width()), side) << label;
            EXPECT_GE(rect.top(), top) << label;
        }

        // The title and the body's first line start at one x.
        ASSERT_NE(frame->titleText(), nullptr) << label;
        QWidget* body = page.bodyText.isEmpty()
            ? static_cast<QWidget*>(qobject_cast<ServicePlaceholderPage*>(controller.current()->view)->bodyText())
            : frame->findChild<QWidget*>(page.bodyText);
        ASSERT_NE(body, nullptr) << label;
        const QRect title = pageInsetRect(frame->titleText(), &window);
        EXPECT_EQ(title.left(), pageInsetRect(body, &window).left()) << label;
        EXPECT_GT(title.left(), back.left()) << label;

        // The page's own background around them, in the theme in force.
        const qreal dpr = image.devicePixelRatio();
        const QPoint probe(title.left() + 4, int(std::lround(frame->height() * 0.8)));
        EXPECT_EQ(image.pixel(int(probe.x() * dpr), int(probe.y() * dpr)), myColorTheme().background.value()) << label;

        controller.pop();
        settle();
    }
}

INSTANTIATE_TEST_SUITE_P(PageInsets, PageInsetSnapshotTest,
    ::testing::Values(PageInsetCase { "home", true, false, QSize(1280, 800) },
        PageInsetCase { "home", true, true, QSize(1280, 800) }, PageInsetCase { "home", true, false, QSize(1000, 800) },
        PageInsetCase { "home", true, true, QSize(1000, 800) },
        PageInsetCase { "window", false, false, QSize(1280, 800) },
        PageInsetCase { "window", false, true, QSize(1280, 800) },
        PageInsetCase { "window", false, false, QSize(1000, 800) },
        PageInsetCase { "window", false, true, QSize(1000, 800) }),
    [](const ::testing::TestParamInfo<PageInsetCase>& info) {
        return std::string(info.param.name) + (info.param.dark ? "Dark" : "Light")
            + std::to_string(info.param.size.width());
    });
