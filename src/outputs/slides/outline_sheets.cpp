/*
 * Lets the user edit a slide deck's outline before generating, in one of two sheets: a single
 * text, or one section for each slide. Both take the same path: show() opens the sheet through
 * outlineShow, the generate button calls submit(), and submit() either refuses blank text with a
 * toast or pops the sheet with the trimmed text. outlineShow then turns the popped value into an
 * optional string. The list sheet lays out its scroll area and floating button by hand, each time
 * their host is resized.
 */
#include "outputs/slides/outline_sheets.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "notes/templates/outline_section.h"
#include "notes/templates/template_page.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/scroll/w_scroll_bar2.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QKeyEvent>
#include <QPalette>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Rounds to the nearest whole pixel, halves away from zero, so 7.5 becomes 8 and not 7.
int outlineSheetPx(double value)
{
    return int(std::lround(value));
}

// The button comes back without a parent: OutlineSheet adds it to a layout, while OutlineListSheet
// parents it to the list's host so that it can float.
QWidget* outlineGenerateButton(std::function<void()> onTap)
{
    auto* button = new TCTAButton({ .type = TCTAButtonTypes::gradient,
        .child = new WText(wTr(Msg::commonGenerate), { .textAlign = WTextAlign::center }),
        .onTap = std::move(onTap),
        .radius = 999 });
    button->setObjectName(QStringLiteral("generate"));
    return button;
}

// Shared by both sheets. The answer is nullopt for a cancelled sheet and otherwise the submitted
// text, which is not empty because submit() refuses that.
QCoro::Task<std::optional<QString>> outlineShow(QWidget* context, QWidget* sheet)
{
    QCoro::Task<std::optional<QVariant>> closing
        = WNavigatorUtils::showModalBottomSheet(context, sheet, { .enableDrag = false });
    const std::optional<QVariant> result = co_await std::move(closing);
    // Covers a sheet closed without a result as well as a result that is not a string.
    if (!result || result->typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return result->toString();
}

} // namespace

// --- OutlineSheet

OutlineSheet::OutlineSheet(const QString& outline, QWidget* parent)
    : QWidget(parent)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(outlineSheetPx(16_w), outlineSheetPx(8_h), outlineSheetPx(16_w), 0);
    column->setSpacing(outlineSheetPx(12_h));

    auto* caption = new WText(wTr(Msg::detailsPreferenceInstruction), { .style = myTextTheme().titleLargeHighlight() });
    caption->setObjectName(QStringLiteral("caption"));
    m_field = new TemplateLimitedTextEdit(kMaxLength);
    m_field->setObjectName(QStringLiteral("outlineField"));
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setPlaceholderText(wTr(Msg::sheetOutlineTitle));
    m_field->setFont(myTextTheme().mainbodyMedium.toFont());
    // HexArgb writes the colour as #AARRGGBB, which keeps its transparency; the default name
    // format would drop it.
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; border: none; }")
                               .arg(myColorTheme().text.toQColor().name(QColor::HexArgb)));
    // The placeholder has a palette role of its own. The field's current palette is copied first,
    // so the other roles stay as they are.
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::PlaceholderText, myColorTheme().hintText.toQColor());
    m_field->setPalette(palette);
    m_field->setLimitedText(outline);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WScrollBar2::styleBar(m_field);
    auto* card = new WContainer({ .child = m_field,
        .radius = 12_r,
        .color = theming(WColors::white, myColorTheme().neutral1.withOpacity(0.08)),
        .boxShadow = myShadow().dropShadow1,
        .padding = QMarginsF(12_w, 10_h, 12_w, 10_h) });
    card->setObjectName(QStringLiteral("card"));
    auto* block = new QWidget;
    auto* blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    blockColumn->setSpacing(outlineSheetPx(6_h));
    blockColumn->addWidget(caption);
    // The stretch gives the card the height left over by the caption, and the block in turn takes
    // what the button leaves.
    blockColumn->addWidget(card, 1);
    column->addWidget(block, 1);

    // The button's callback does nothing once the sheet has been destroyed.
    QPointer<OutlineSheet> self(this);
    m_generate = outlineGenerateButton([self] {
        if (self)
            self->submit();
    });
    column->addWidget(m_generate);
    column->addSpacing(outlineSheetPx(16_h));

    // Ctrl+Return submits only while the field itself has focus, because of the WidgetShortcut
    // context. Return alone still starts a new line.
    auto* submitKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), m_field);
    submitKey->setContext(Qt::WidgetShortcut);
    connect(submitKey, &QShortcut::activated, this, &OutlineSheet::submit);

    m_frame = new CommonSheet(
        { .title = wTr(Msg::sheetOutlineTitle), .child = body, .backgroundColor = myColorTheme().pageBackground });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    setMinimumHeight(outlineSheetPx(420_h));
}

// Trims before testing, so a text of only spaces and line breaks counts as empty: the toast
// appears and the sheet stays open with its contents.
void OutlineSheet::submit()
{
    const QString text = m_field->toPlainText().trimmed();
    if (text.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::commonTextIsRequired));
        return;
    }
    WNavigatorUtils::safePop(this, QVariant(text));
}

QCoro::Task<std::optional<QString>> OutlineSheet::show(QWidget* context, QString outline)
{
    return outlineShow(context, new OutlineSheet(outline));
}

// --- OutlineListSheet

QString OutlineListSheet::joined(const QStringList& texts)
{
    // Trims each text and drops blank ones: " Intro ", "  " and "End" become "Intro" and "End" on
    // two lines. The result can therefore have fewer entries than there were slides, and it is
    // empty when all are blank.
    QStringList kept;
    for (const QString& text : texts) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    return kept.join(QLatin1Char('\n'));
}

OutlineListSheet::OutlineListSheet(const QStringList& slides, QWidget* parent)
    : QWidget(parent)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // The large bottom margin lets the last section scroll clear of the button that floats over
    // the foot of the list.
    column->setContentsMargins(outlineSheetPx(16_w), outlineSheetPx(8_h), outlineSheetPx(16_w), outlineSheetPx(100_h));
    column->setSpacing(outlineSheetPx(16_h));
    for (int i = 0; i < slides.size(); ++i) {
        auto* section = new OutlineSection(OutlineSection::slideCaption(i), slides.at(i));
        // Sections are kept in slide order, and submit() relies on that order when it joins their
        // texts.
        m_sections.append(section);
        column->addWidget(section);
    }
    column->addStretch(1);

    // The host has no layout, so its two children get their positions from placeButton alone.
    m_listHost = new QWidget;
    m_list = new QScrollArea(m_listHost);
    m_list->setObjectName(QStringLiteral("outlineList"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    m_list->setWidget(content);
    WScrollBar2::styleBar(m_list);

    QPointer<OutlineListSheet> self(this);
    m_generate = outlineGenerateButton([self] {
        if (self)
            self->submit();
    });
    m_generate->setParent(m_listHost);
    // The filter is how the sheet learns of the host's size; without it the list and the button
    // would never be placed.
    m_listHost->installEventFilter(this);

    m_frame = new CommonSheet(
        { .title = wTr(Msg::sheetOutlineTitle), .child = m_listHost, .backgroundColor = myColorTheme().pageBackground });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    setMinimumHeight(outlineSheetPx(480_h));
}

// Only reacts to the resize and then passes the event on, so the host still handles it as usual.
bool OutlineListSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_listHost && event->type() == QEvent::Resize)
        placeButton();
    return QWidget::eventFilter(watched, event);
}

void OutlineListSheet::placeButton()
{
    // The list fills the sheet; the button floats over its foot, clear of the bottom edge.
    m_list->setGeometry(m_listHost->rect());
    const int side = outlineSheetPx(16_w);
    const int height = m_generate->sizeHint().height();
    // With a host of 400 by 600, a scaled margin of 16 and a button 48 high, the button lies at x
    // 16, y 600 - 48 - 16 = 520 + 16 = 536, and is 400 - 32 = 368 wide.
    m_generate->setGeometry(
        side, m_listHost->height() - height - outlineSheetPx(16_h), m_listHost->width() - 2 * side, height);
    // The list and the button are siblings that overlap, so the button has to be on top to be seen
    // and clicked.
    m_generate->raise();
}

// Reads the fields as they are now, edited or not. A single slide with text is enough to submit;
// the toast comes only when every section is blank.
void OutlineListSheet::submit()
{
    QStringList texts;
    for (const OutlineSection* section : std::as_const(m_sections))
        texts.append(section->field()->toPlainText());
    const QString text = joined(texts);
    if (text.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::commonTextIsRequired));
        return;
    }
    WNavigatorUtils::safePop(this, QVariant(text));
}

QCoro::Task<std::optional<QString>> OutlineListSheet::show(QWidget* context, QStringList slides)
{
    return outlineShow(context, new OutlineListSheet(slides));
}
