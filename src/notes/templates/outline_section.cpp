/*
 * Builds a caption above a length-limited text field and keeps the box around the field as tall as
 * the text needs. Text changes and widget resizes both lead to refreshHeight, which counts the
 * laid-out lines and hands them, with line spacing and padding, to fieldHeight for clamping. The
 * constructor fills in the text before it connects textChanged, so it calls refreshHeight itself
 * to set the first height.
 */
#include "notes/templates/outline_section.h"

#include "data/catalog/app_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_i18n.h"
#include "notes/templates/template_page.h"
#include "ui_kit/scroll/w_scroll_bar2.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPalette>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

int outlineSectionPx(double value)
{
    return int(std::lround(value));
}

} // namespace

OutlineSection::OutlineSection(const QString& caption, const QString& text, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OutlineSection"));
    m_caption = new WText(caption, { .style = myTextTheme().titleLarge });
    m_caption->setObjectName(QStringLiteral("caption"));

    m_field = new TemplateLimitedTextEdit(kMaxLength);
    m_field->setObjectName(QStringLiteral("outlineField"));
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setPlaceholderText(wTr(Msg::sheetOutlineTitle));
    WTextStyle style = myTextTheme().mainbodyMedium;
    style.fontSize = 14;
    m_field->setFont(style.toFont());
    // HexArgb keeps the colour's alpha in the style sheet; the default form of name() would drop
    // it.
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; border: none; }")
                               .arg(myColorTheme().text.toQColor().name(QColor::HexArgb)));
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::PlaceholderText, myColorTheme().hintText.toQColor());
    m_field->setPalette(palette);
    m_field->setLimitedText(text);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WScrollBar2::styleBar(m_field);

    m_area = new WContainer({
        .child = m_field,
        .radius = 12_r,
        .color = theming(WColors::white, myColorTheme().neutral1.withOpacity(0.08)),
        .boxShadow = myShadow().dropShadow1,
        .padding = QMarginsF(12_w, 10_h, 12_w, 10_h),
    });
    m_area->setObjectName(QStringLiteral("fieldArea"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(outlineSectionPx(6_h));
    column->addWidget(m_caption, 0, Qt::AlignLeft);
    column->addWidget(m_area);
    connect(m_field, &QPlainTextEdit::textChanged, this, &OutlineSection::refreshHeight);
    refreshHeight();
}

QString OutlineSection::slideCaption(int index)
{
    return wTr(Msg::sheetOutlineSlideX, { { QStringLiteral("x"), QString::number(index + 1) } });
}

double OutlineSection::fieldHeight(int lines, double lineHeight, double verticalPadding)
{
    // With a line height of 20 and padding of 30, one line counts as three and gives 90, and five
    // lines give 130. Twenty lines would give 430 and are cut to the scaled maximum.
    const double wanted = std::max(lines, kMinLines) * lineHeight + verticalPadding;
    return std::min(wanted, WScreenUtil::instance().h(kMaxFieldHeight));
}

void OutlineSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width wraps the text differently, so the line count can change without an edit.
    refreshHeight();
}

void OutlineSection::refreshHeight()
{
    // The plain-text layout measures its height in lines, wrapped lines included.
    const int lines = int(std::ceil(m_field->document()->documentLayout()->documentSize().height()));
    const double lineHeight = QFontMetricsF(m_field->font()).lineSpacing();
    // Adds up what surrounds the lines: the box's top and bottom padding, the document margin on
    // both sides and 2 extra pixels. With 10_h at 10 and a margin of 4 that is 20 + 8 + 2 = 30.
    // The 10_h must match the vertical padding given to the box in the constructor, or the height
    // no longer fits the lines.
    const double padding = 10_h * 2 + m_field->document()->documentMargin() * 2 + 2;
    m_area->setFixedHeight(outlineSectionPx(fieldHeight(lines, lineHeight, padding)));
}
