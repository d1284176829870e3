/*
 * Lays out a title, a rule and a caller's widget in one scroll area and paints the sheet's panel
 * behind them. The constructor resolves colours and measures once into m_look, which both the
 * layout and paintEvent() read, so a later theme change does not alter an existing sheet.
 */
#include "ui_kit/sheets/title_sheet.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_safe_area.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

namespace {

// Rounds to the nearest pixel, halves away from zero: 2.5 becomes 3.
int titleSheetPx(double value) { return int(std::lround(value)); }

// The thick rule under the title.
class TitleSheetRule : public QWidget {
public:
    TitleSheetRule(WColor color, double thickness)
        : m_color(color)
    {
        setObjectName(QStringLiteral("rule"));
        // At least one pixel, or a thickness of 0.4 would round to 0 and the rule would vanish.
        setFixedHeight(std::max(1, titleSheetPx(thickness)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_color.toQColor());
    }

private:
    WColor m_color;
};

} // namespace

TitleSheet::Look TitleSheet::resolveLook(std::optional<WColor> backgroundColor)
{
    return Look {
        .background = backgroundColor.value_or(myColorTheme().sheet),
        .rule = isLightMode() ? WColor(0xFFE5E5EA) : WColor(0xFF3A3A3C),
        .radius = 16_r,
        .topSpace = 24_h,
        .inset = 16_w,
        .ruleThickness = 3_h,
        .bodyGap = 16_h,
    };
}

// A null body is replaced by an empty widget, so body() has something to return and the layout
// something to add.
TitleSheet::TitleSheet(QWidget* body, const QString& title, std::optional<WColor> backgroundColor, QWidget* parent)
    : QWidget(parent)
    , m_look(resolveLook(backgroundColor))
    , m_body(body ? body : new QWidget)
{
    m_title = new WText(title, { .style = myTextTheme().titleLargeHighlight() });
    m_title->setObjectName(QStringLiteral("title"));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    const int inset = titleSheetPx(m_look.inset);
    column->setContentsMargins(inset, titleSheetPx(m_look.topSpace), inset, 0);
    column->setSpacing(0);
    column->addWidget(m_title);
    column->addSpacing(titleSheetPx(8_h));
    column->addWidget(new TitleSheetRule(m_look.rule, m_look.ruleThickness));
    column->addSpacing(titleSheetPx(m_look.bodyGap));
    column->addWidget(m_body);
    // Takes the spare height, keeping title and body at the top when the content is shorter than
    // the sheet.
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the viewport's width, so long text can wrap instead of needing the
    // disabled horizontal bar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // The panel paints itself; the scroll area would cover it with the window colour.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which switches this fill on for the widget it receives.
    content->setAutoFillBackground(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WSafeArea::minimum(scroll));
}

void TitleSheet::paintEvent(QPaintEvent*)
{
    wPaintSheetBackground(this, m_look.background, m_look.radius);
}
