/*
 * Builds the small widgets and labels that the source screens share: text field, gradient heading,
 * snippet, hashtag row, suggestion tiles, pill button and a wrapping layout. Lengths go through
 * the screen scale first, and fonts and colours come from the current theme. Labels and the text
 * field take their theme values once, when built, while the suggestion tile and the pill read the
 * theme again on every paint. The hashtag row first settles what to show in HashTagsLook::resolve,
 * then fills a SourceFlow, which measures and places its children with one shared routine. Taps
 * are attached through WTapTracker, except on the painted plus, which handles the mouse release
 * itself.
 */
#include "sources/views/source_views.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_i18n.h"
#include "shell/services/notebook_services.h"
#include "shell/services/services.h"
#include "ui_kit/controls/decorated_text.h"
#include "ui_kit/widgets/w_tap_handler.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

double sourceViewsW(double v)
{
    return WScreenUtil::instance().w(v);
}

double sourceViewsH(double v)
{
    return WScreenUtil::instance().h(v);
}

// Sets the font, and the colour only when the style carries one; otherwise the label keeps its
// inherited palette. WindowText is the role a QLabel draws with by default, and Text is set to
// match it.
void sourceViewsApplyStyle(QLabel* label, const WTextStyle& style)
{
    label->setFont(style.toFont());
    if (style.color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, style.color->toQColor());
        palette.setColor(QPalette::Text, style.color->toQColor());
        label->setPalette(palette);
    }
}

// A label that reports a release anywhere in its box.
class SourceViewsTapLabel : public QLabel {
public:
    SourceViewsTapLabel(const QString& text, std::function<void()> onTap, QWidget* parent)
        : QLabel(text, parent)
    {
        setCursor(Qt::PointingHandCursor);
        WTapTracker::attachOnRelease(this, std::move(onTap), QStringLiteral("SourceViews"));
    }
};

// The add control drawn as a plus: an 18 w glyph in a 20 w box.
class SourceViewsPlus : public QWidget {
public:
    SourceViewsPlus(WColor color, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_color(color)
        , m_onTap(std::move(onTap))
    {
        const int box = qRound(sourceViewsW(20));
        setFixedSize(box, box);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_color.toQColor(), 1.6, Qt::SolidLine, Qt::RoundCap));
        // The arms span 0.6 of the glyph: at scale 1 that is 18 * 0.6 = 10.8, so each arm reaches
        // 5.4 from the centre of the 20 box.
        const double glyph = sourceViewsW(18) * 0.6;
        const QPointF c = QRectF(rect()).center();
        painter.drawLine(QPointF(c.x() - glyph / 2, c.y()), QPointF(c.x() + glyph / 2, c.y()));
        painter.drawLine(QPointF(c.x(), c.y() - glyph / 2), QPointF(c.x(), c.y() + glyph / 2));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Releases of other buttons are ignored, and so is a tap when no callback was given.
        if (event->button() == Qt::LeftButton && m_onTap)
            m_onTap();
    }

private:
    WColor m_color;
    std::function<void()> m_onTap;
};

// `isAdd` tells the service which control was tapped: false for an existing tag, true for the add
// control.
void sourceViewsTapHashtag(QWidget* context, const NotebookModel& notebook, bool isAdd)
{
    spawn(Services::get<NotebookServices>().handleTapNotebookHashtag(context, notebook, isAdd),
        QStringLiteral("HashTags"));
}

} // namespace

QLineEdit* SourceTextField(const QString& text, const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setPlaceholderText(placeholder);
    field->setFont(myTextTheme().defaultRegularBody().toFont());
    field->setMinimumHeight(qRound(sourceViewsH(44)));
    // HexArgb writes colours as #AARRGGBB, which style sheets accept, so a translucent theme
    // colour keeps its alpha; the default name() would drop it.
    field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 10px; padding: 0 12px;"
                                        " background: %2; color: %3; }")
                             .arg(myColorTheme().divider.toQColor().name(QColor::HexArgb),
                                 myColorTheme().neutral8.toQColor().name(QColor::HexArgb),
                                 myColorTheme().text.toQColor().name(QColor::HexArgb)));
    return field;
}

QWidget* SourceTitle(const QString& text, QWidget* parent)
{
    const auto& stops = myGradient().primary;
    auto* title = new GradientText(text, myTextTheme().titleLargeHighlight2(), stops, parent);
    // A painted text: readers and tests find it by name.
    title->setAccessibleName(text);
    return title;
}

QWidget* SourceSnippet(bool selectable, const QString& text, std::optional<WTextStyle> style, QWidget* parent)
{
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(qRound(sourceViewsH(12)));
    // The left alignment keeps the heading at its own width; without it the layout would stretch
    // it across the column.
    layout->addWidget(SourceTitle(wTr(Msg::detailsSourceSnippet), column), 0, Qt::AlignLeft);
    auto* body = new QLabel(text, column);
    body->setObjectName(QStringLiteral("snippetText"));
    body->setWordWrap(true);
    // A QLabel guesses the format by default and would render text that looks like HTML. Plain
    // text shows a snippet such as "<b>x</b>" literally.
    body->setTextFormat(Qt::PlainText);
    sourceViewsApplyStyle(body, style.value_or(myTextTheme().defaultRegularBody()));
    if (selectable)
        body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(body);
    return column;
}

// A notebook without a tag list counts as having no tags. With `showAdd` set, 0 tags give the text
// control, 1 to 9 the plus, and 10 or more none. The style always gets a colour here, and the
// HashTags constructor relies on that when it dereferences it for the plus.
HashTagsLook HashTagsLook::resolve(bool showAdd, const NotebookModel& notebook)
{
    HashTagsLook look;
    look.tags = notebook.tag_list.value_or(QStringList());
    if (showAdd && look.tags.size() < HashTags::kMaxTags)
        look.add = look.tags.isEmpty() ? Add::text : Add::plus;
    look.style = myTextTheme().defaultRegularBody().copyWith({ .fontSize = 14.0,
        .letterSpacing = -0.14, .color = myColorTheme().text.withOpacity(0.4) });
    return look;
}

// The look is resolved from m_notebook, not from the parameter, which has been moved from by then.
// This needs m_notebook to stay declared before m_look in the class, since members are initialised
// in declaration order.
HashTags::HashTags(bool showAdd, NotebookModel notebook, QWidget* parent)
    : QWidget(parent)
    , m_notebook(std::move(notebook))
    , m_look(HashTagsLook::resolve(showAdd, m_notebook))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* flow = new SourceFlow(sourceViewsW(10), sourceViewsW(2), this);
    layout->addWidget(flow);
    // The callbacks hold a guarded pointer, which turns null when the row is destroyed, so a late
    // call does nothing instead of touching a deleted widget.
    const QPointer<HashTags> self(this);
    for (const QString& tag : m_look.tags) {
        auto* item = new SourceViewsTapLabel(tag, [self] {
            if (self)
                sourceViewsTapHashtag(self, self->m_notebook, false);
        }, flow);
        // Tags are shown literally, never as markup.
        item->setTextFormat(Qt::PlainText);
        sourceViewsApplyStyle(item, m_look.style);
        flow->add(item);
        m_items.append(item);
    }
    const auto onAdd = [self] {
        if (self)
            sourceViewsTapHashtag(self, self->m_notebook, true);
    };
    QWidget* add = nullptr;
    if (m_look.add == HashTagsLook::Add::text) {
        auto* label = new SourceViewsTapLabel(wTr(Msg::widgetsSourceDetailsAddHashtag), onAdd, flow);
        sourceViewsApplyStyle(label, m_look.style);
        add = label;
    } else if (m_look.add == HashTagsLook::Add::plus) {
        add = new SourceViewsPlus(*m_look.style.color, onAdd, flow);
    }
    // The add control goes in after the tags, so it is the last entry of both the flow and
    // items().
    if (add) {
        add->setObjectName(QStringLiteral("addHashtag"));
        flow->add(add);
        m_items.append(add);
    }
}

TQuickOption::TQuickOption(QString text, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
{
    setCursor(Qt::PointingHandCursor);
    setMaximumWidth(qRound(sourceViewsW(206)));
    // The height stays at the one sizeHint() computes, while the width may shrink below the hint
    // when the row is tight.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    WTapTracker::attachOnRelease(this, std::move(onTap), QStringLiteral("TQuickOption"));
}

// Breaks the text into at most two lines for the given width. The first line is whatever
// QTextLayout fits; the second takes all the remaining text and is elided if too long. sizeHint()
// uses it to count lines and shownLines() to get the text to draw, so both break the text the same
// way.
QStringList TQuickOption::linesFor(double textWidth) const
{
    const QFont font = myTextTheme().defaultRegularBody().toFont();
    const QFontMetricsF metrics(font);
    QTextLayout layout(m_text, font);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before textLength() is read, and before the next createLine(),
        // which continues where this line ended.
        line.setLineWidth(textWidth);
        if (lines.size() == 1) {
            // The second line takes the rest of the text, cut with an ellipsis.
            const QString rest = m_text.mid(line.textStart());
            // simplified() turns line breaks and runs of spaces into single spaces, so the
            // remainder can be drawn as one line.
            lines.append(metrics.elidedText(rest.simplified(), Qt::ElideRight, textWidth));
            break;
        }
        lines.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QStringList TQuickOption::shownLines() const
{
    // The floor of 1 keeps the text width positive when the tile is narrower than its two 16 w
    // paddings.
    return linesFor(std::max(1.0, width() - 2 * sourceViewsW(16)));
}

QSize TQuickOption::sizeHint() const
{
    const QFontMetricsF metrics(myTextTheme().defaultRegularBody().toFont());
    const double maxWidth = sourceViewsW(206);
    const double padding = 2 * sourceViewsW(16);
    // At scale 1 a text 100 wide gives 100 + 32 + 1 = 133, and one 300 wide is capped at 206,
    // leaving 174 for the text, so it wraps. The extra 1 is slack that keeps a text that just fits
    // on one line.
    const double width = std::min(maxWidth, metrics.horizontalAdvance(m_text) + padding + 1);
    const double lines = linesFor(width - padding).size();
    // With a line spacing of 20 at scale 1, two lines need 2 * 20 + 16 = 56, so the minimum of 64
    // applies; taller fonts make the tile grow.
    const double height = std::max(sourceViewsH(64), lines * metrics.lineSpacing() + sourceViewsH(16));
    return { int(std::ceil(width)), int(std::ceil(height)) };
}

void TQuickOption::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-wide border on pixel centres and keeps its outer half from
    // being clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(myColorTheme().text.withOpacity(0.05).toQColor(), 1));
    painter.setBrush(myColorTheme().neutral8.toQColor());
    painter.drawRoundedRect(box, 8, 8);
    const WTextStyle style = wWithOpacity(myTextTheme().defaultRegularBody(), 0.8);
    painter.setFont(style.toFont());
    painter.setPen(style.color.value_or(myColorTheme().text).toQColor());
    const QStringList lines = shownLines();
    const QFontMetricsF metrics(painter.font());
    const double textHeight = lines.size() * metrics.lineSpacing();
    // Centres the block of lines: in a tile 64 high, two lines of 20 start at y = 12 and y = 32.
    double y = (height() - textHeight) / 2;
    for (const QString& line : lines) {
        // The 16 w side padding must match the one in shownLines() and sizeHint(), or lines would
        // be broken for a different width than they are drawn in.
        painter.drawText(QRectF(sourceViewsW(16), y, width() - 2 * sourceViewsW(16), metrics.lineSpacing()),
            Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

TQuickOptionList::TQuickOptionList(
    QStringList options, std::function<void(const QString&)> onTap, QMarginsF insets, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(insets.toMargins());
    row->setSpacing(qRound(sourceViewsW(16)));
    for (const QString& option : options) {
        // Both the callback and the option are captured by value, because the tile outlives this
        // loop and the constructor's parameters.
        auto* tile = new TQuickOption(option, [onTap, option] {
            if (onTap)
                onTap(option);
        }, this);
        row->addWidget(tile, 0, Qt::AlignBottom | Qt::AlignHCenter);
        m_tiles.append(tile);
    }
    // The trailing stretch takes the spare width, so the tiles stay packed to the left.
    row->addStretch(1);
}

// The fallback label is translated once, here; the button keeps that text for its lifetime.
ViewAllButton::ViewAllButton(std::optional<QString> text, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_label(text.value_or(wTr(Msg::commonViewMore)))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    WTapTracker::attachOnRelease(this, std::move(onTap), QStringLiteral("ViewAllButton"));
}

QSize ViewAllButton::sizeHint() const
{
    const QFontMetricsF metrics(myTextTheme().buttonMediumHighlight().toFont());
    return { int(std::ceil(metrics.horizontalAdvance(m_label) + 2 * sourceViewsW(16))),
        int(std::ceil(metrics.height() + 2 * sourceViewsH(6))) };
}

void ViewAllButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theming(myColorTheme().neutral8, myColorTheme().text.withOpacity(0.1)).toQColor());
    const QRectF box(rect());
    // A radius of half the height makes both ends full semicircles.
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const WTextStyle style = wWithOpacity(myTextTheme().buttonMediumHighlight(), 0.8);
    painter.setFont(style.toFont());
    painter.setPen(style.color.value_or(myColorTheme().text).toQColor());
    painter.drawText(box, Qt::AlignCenter, m_label);
}

SourceFlow::SourceFlow(double hGap, double vGap, QWidget* parent)
    : QWidget(parent)
    , m_hGap(hGap)
    , m_vGap(vGap)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Only records the item and asks for a new measurement; its position is set by the next
// resizeEvent().
void SourceFlow::add(QWidget* item)
{
    item->setParent(this);
    m_items.append(item);
    updateGeometry();
}

// Walks the items in order and returns the total height, moving them only when `apply` is set, so
// measuring and placing cannot disagree. With width 100, gaps 10 and 2, and items 40, 40 and 30
// wide, all 20 high: the second ends at 90 and fits, the third would end at 130 and wraps to y =
// 22, and the result is 42. No items give 0.
int SourceFlow::place(int width, bool apply) const
{
    double x = 0;
    double y = 0;
    double line = 0;
    for (QWidget* item : m_items) {
        const QSize size = item->sizeHint();
        // The x > 0 test lets an item wider than the whole row stay at the row's start, where it
        // overflows, instead of wrapping and leaving an empty row above it.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += line + m_vGap;
            line = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(qRound(x), qRound(y)), size));
        x += size.width() + m_hGap;
        line = std::max<double>(line, size.height());
    }
    return m_items.isEmpty() ? 0 : int(std::ceil(y + line));
}

int SourceFlow::heightForWidth(int width) const
{
    return place(width, false);
}

QSize SourceFlow::sizeHint() const
{
    // The height depends on the width, so the hint uses the current width, or 400 while there is
    // none.
    return { 400, heightForWidth(width() > 0 ? width() : 400) };
}

void SourceFlow::resizeEvent(QResizeEvent*)
{
    place(width(), true);
}

SourceTapArea::SourceTapArea(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    WTapTracker::attachOnRelease(this, std::move(onTap), QStringLiteral("SourceTapArea"));
}
