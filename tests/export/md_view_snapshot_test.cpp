// A note with every element, drawn in the light and the dark theme.
#include "export_fixture.h"

#include "kit/theme/w_theme_context.h"
#include "support/snapshot.h"

#include <QPalette>
#include <QVBoxLayout>

using namespace exporttest;

namespace {

class MdViewSnapshot : public ViewTest { };

} // namespace

TEST_F(MdViewSnapshot, EveryElementInLightAndDark)
{
    const QString note = readFixture(QStringLiteral("note.md"))
        + QStringLiteral("\n\n```js\n// kept while fences stay\nconst x = 42;\n```\n");
    for (const bool dark : { false, true }) {
        if (dark)
            useDark();
        mountConfig(nlohmann::ordered_json { { "remove_markdown_code_block", false } });
        QWidget page;
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, myColorTheme().background.toQColor());
        page.setPalette(palette);
        page.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(24, 24, 24, 24);
        MyMarkdownOptions o = options();
        o.style.color = myColorTheme().text;
        auto* view = new MyMarkdown(note, o);
        layout->addWidget(view);
        layout->addStretch();
        const QImage image = testsupport::writeSnapshot(&page,
            QStringLiteral("markdown_view_%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")),
            QSize(760, 1400));
        EXPECT_FALSE(image.isNull());
        EXPECT_GT(view->height(), 600);
    }
}
