/*
 * Shows an instruction field that begins as one tappable line and is rebuilt in place as a text
 * editor when tapped, plus the example block laid over the empty editor. build() makes either form
 * from m_expanded, while the text stays in a QTextDocument that outlives each rebuild. Two signals
 * of that document drive the rest: contentsChange tells where an edit went and notes what must be
 * cut, then contentsChanged makes the cut and shows or hides the placeholder. The cut is itself an
 * edit, so m_cutting keeps it from being noted as a new one.
 */
#include "ui_kit/controls/collapsed_text_field.h"

#include "data/catalog/app_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_li.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <cmath>
#include <utility>

namespace {

// Rounds to the nearest whole pixel, halves away from zero: 2.5 gives 3, where a plain cast would
// give 2.
int collapsedPx(double value)
{
    return int(std::lround(value));
}

// A style without a colour falls back to the theme's text colour, so the opacity has something to
// act on.
WColor collapsedStyleColor(const WTextStyle& style, double opacity)
{
    return style.color.value_or(myColorTheme().text).withOpacity(opacity);
}

// Lets every pointer event through `view` and everything in it.
void collapsedIgnorePointer(QWidget* view)
{
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget* child : view->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace

CollapsedTextField::Cut CollapsedTextField::cutFor(int length, int maxLength, int position, int inserted)
{
    const int overflow = length - maxLength;
    if (overflow <= 0)
        return {};
    // With a maximum of 10, an edit that puts 5 characters in at position 3 and leaves 12
    // overflows by 2 and gives [6, 8): the tail of the insertion goes, and the text that stood
    // behind it survives.
    if (inserted >= overflow)
        return { position + inserted - overflow, position + inserted };
    // Removing the whole insertion would not be enough here. With a maximum of 10, 15 characters
    // of which 2 are new give [10, 15).
    return { maxLength, length };
}

CollapsedTextField::Look CollapsedTextField::resolveLook(bool expanded)
{
    const WColorTheme& colors = myColorTheme();
    return Look {
        .radius = 8_r,
        .fill = theming(colors.neutral9, colors.neutral1.withOpacity(0.1)),
        .padding = expanded ? QMarginsF(16_w, 12_h, 16_w, 12_h) : QMarginsF(12_w, 12_w, 15_w, 12_w),
        .tappable = !expanded,
    };
}

CollapsedTextField::CollapsedTextField(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_document(m_params.controller)
    , m_expanded(m_params.instructionVisible)
{
    // The fallback document is a child of the view and goes with it; a caller's document keeps the
    // owner it had.
    if (!m_document)
        m_document = new QTextDocument(this);
    // A plain text field shows only documents laid out as plain text.
    if (!qobject_cast<QPlainTextDocumentLayout*>(m_document->documentLayout()))
        m_document->setDocumentLayout(new QPlainTextDocumentLayout(m_document));
    // With the view as context, both connections end when it is destroyed, even if the caller's
    // document lives on.
    connect(m_document, &QTextDocument::contentsChange, this,
        [this](int position, int, int inserted) { noteEdit(position, inserted); });
    connect(m_document, &QTextDocument::contentsChanged, this, [this] {
        // The cut comes first so that the placeholder is judged by the text that remains.
        applyPendingCut();
        refreshPlaceholder();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    build();
}

void CollapsedTextField::build()
{
    if (m_box) {
        layout()->removeWidget(m_box);
        // The field shows the caller's document: detached first, so the document outlives it.
        if (m_field)
            m_field->setDocument(nullptr);
        // Deleted later, not at once: expand() runs from this box's own tap handler, which must
        // not be destroyed while it is still executing.
        m_box->deleteLater();
        m_box->hide();
    }
    // Both pointed into the old box and would dangle once it is deleted. They stay null unless the
    // expanded branch below sets them.
    m_field = nullptr;
    m_placeholder = nullptr;
    const WColorTheme& colors = myColorTheme();
    const Look look = resolveLook(m_expanded);
    QWidget* content = nullptr;
    if (!m_expanded) {
        const WTextStyle& labelStyle = myTextTheme().titleLargeMedium();
        auto* label = new WText(m_params.label.value_or(wTr(Msg::sheetPodcastConfigInstruction)),
            { .style = labelStyle.copyWith({ .color = collapsedStyleColor(labelStyle, 0.6) }) });
        label->setObjectName(QStringLiteral("label"));
        auto* plus
            = new WIconButtonContainer(new WIcon(QStringLiteral("plus"), 26_w, colors.neutral1.withOpacity(0.6)), {});
        content = new WRow({ wExpanded(label), plus });
    } else {
        m_field = new QPlainTextEdit;
        m_field->setObjectName(QStringLiteral("instruction"));
        m_field->setFrameShape(QFrame::NoFrame);
        m_field->setDocument(m_document);
        const WTextStyle& style = myTextTheme().titleMedium;
        m_field->setFont(style.toFont());
        m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; border: none; }")
                                   .arg(style.color.value_or(colors.text).toQColor().name(QColor::HexArgb)));
        m_field->viewport()->setAutoFillBackground(false);
        // The default margin would inset the text and eat into the height set below, which counts
        // bare lines only.
        m_document->setDocumentMargin(0);
        m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Needs the font set above. A line spacing of 20 gives 6 * 20 = 120; longer text scrolls
        // inside that height.
        m_field->setFixedHeight(kLines * QFontMetrics(m_field->font()).lineSpacing());

        auto* stack = new QWidget;
        auto* grid = new QGridLayout(stack);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->addWidget(m_field, 0, 0, Qt::AlignTop);
        if (m_params.placeholderBuilder) {
            m_placeholder = m_params.placeholderBuilder();
            if (m_placeholder) {
                collapsedIgnorePointer(m_placeholder);
                // Same grid cell as the field, and added after it, so it is stacked on top.
                grid->addWidget(m_placeholder, 0, 0);
            }
        }
        if (m_params.height)
            stack->setFixedHeight(collapsedPx(*m_params.height));
        content = stack;
    }
    auto* box = new WContainer({
        .child = content,
        .onTap = look.tappable ? std::function<void()>([this] { expand(); }) : std::function<void()>(),
        .radius = look.radius,
        .color = look.fill,
        .boxShadow = myShadow().dropShadow2,
        .padding = look.padding,
        .pressedOpacity = 0.4,
    });
    box->setObjectName(m_expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    if (look.tappable)
        box->setCursor(Qt::PointingHandCursor);
    m_box = box;
    layout()->addWidget(m_box);
    // A new placeholder knows nothing of the text, and the document may already hold some when the
    // field is built.
    refreshPlaceholder();
}

void CollapsedTextField::expand()
{
    if (m_expanded)
        return;
    m_expanded = true;
    build();
    // The view may be gone before the callback runs; the QPointer then reads null and the focus
    // request is dropped.
    QPointer<CollapsedTextField> self(this);
    WCoreUtils::addPostFrameCallback([self](qint64) {
        if (self && self->m_field)
            self->m_field->setFocus(Qt::OtherFocusReason);
    });
    update();
}

void CollapsedTextField::refreshPlaceholder()
{
    // A document its owner has deleted reads as null through the QPointer and hides the
    // placeholder.
    if (m_placeholder)
        m_placeholder->setVisible(m_document && m_document->isEmpty());
}

void CollapsedTextField::noteEdit(int position, int inserted)
{
    if (m_cutting || !m_document)
        return;
    // characterCount() includes the closing paragraph separator: an empty document reports 1, a
    // full one 10001.
    const Cut cut = cutFor(m_document->characterCount() - 1, kMaxLength, position, inserted);
    if (cut.from < cut.to)
        m_pendingCut = cut;
}

void CollapsedTextField::applyPendingCut()
{
    if (!m_pendingCut || !m_document)
        return;
    // Taken and cleared before the document is touched, because removing text sends
    // contentsChanged again from inside this method. The nested call then finds nothing pending
    // and returns.
    const Cut cut = *std::exchange(m_pendingCut, std::nullopt);
    // Taken out once the document has finished the edit that overflowed it.
    const int length = m_document->characterCount() - 1;
    m_cutting = true;
    QTextCursor cursor(m_document);
    // QTextCursor refuses a position past the end, so both ends are held to the current length.
    cursor.setPosition(std::min(cut.from, length));
    cursor.setPosition(std::min(cut.to, length), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_cutting = false;
}

double CollapsedTextFieldPlaceholder::horizontalPadding(const std::optional<QString>& title)
{
    return title && !title->isEmpty() ? 1.5_w : 0;
}

double CollapsedTextFieldPlaceholder::leftShift(const std::optional<QString>& title)
{
    return title && !title->isEmpty() ? 0 : 2.5_w;
}

CollapsedTextFieldPlaceholder::CollapsedTextFieldPlaceholder(
    std::optional<QString> title, QStringList examples, QWidget* parent)
    : QWidget(parent)
    , m_shift(leftShift(title))
{
    const WTextStyle& base = myTextTheme().titleMedium;
    const WColor color = collapsedStyleColor(base, 0.4);
    const WTextStyle style = base.copyWith({ .color = color });
    QList<QWidget*> rows;
    if (title && !title->trimmed().isEmpty())
        rows.append(new WText(*title, { .style = style }));
    for (const QString& example : examples) {
        auto* dot = new WContainer({ .size = 4_w, .radius = 999, .color = color });
        // A 4-wide dot centred in a 20-wide box leaves 8 on either side. The box alone sets the
        // indent of the text, as the row's gap is 0.
        auto* bullet = new WContainer({ .child = dot, .size = 20_w, .center = true });
        rows.append(new WLi({ .text = example, .style = style, .gap = 0.0, .leading = bullet }));
    }
    const double padding = horizontalPadding(title);
    m_column = new WContainer({
        .child = WColumn::start(rows),
        .padding = QMarginsF(padding, 0, padding, 0),
    });
    // The column must be a child before the call below, which finds the inner widgets by walking
    // down from this one.
    m_column->setParent(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    collapsedIgnorePointer(this);
}

QSize CollapsedTextFieldPlaceholder::sizeHint() const
{
    return m_column->sizeHint();
}

int CollapsedTextFieldPlaceholder::heightForWidth(int width) const
{
    // Measured at the width resizeEvent() gives the column. If the two differed, lines could wrap
    // otherwise than the reported height allows for.
    return m_column->heightForWidth(width + collapsedPx(m_shift));
}

void CollapsedTextFieldPlaceholder::resizeEvent(QResizeEvent*)
{
    const int shift = collapsedPx(m_shift);
    // At a width of 300 and a shift of 3 the column runs from -3 for 303, so its right edge stays
    // at 300 and only the left one moves.
    m_column->setGeometry(-shift, 0, width() + shift, height());
}
