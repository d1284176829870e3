/*
 * Builds the alert and action sheet views, whose buttons close the surrounding route with their
 * action's result. The constructors lay out labels and buttons; the paint handlers then draw the
 * rounded surfaces behind them. In the iOS alert and the sheet, the layouts leave one-pixel gaps
 * and painting reads the children's geometry to put separators there, so spacing and painting must
 * change together.
 */
#include "kit/ui/w_alert_views.h"

#include "kit/ui/w_focus_order.h"
#include "kit/ui/w_route.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kIosAlertWidth = 270;
constexpr int kIosButtonHeight = 44;
constexpr int kMacAlertWidth = 260;
constexpr int kSheetMaxWidth = 420;
constexpr int kSheetRowHeight = 56;

// The style's own colour wins over fallbackColor. It goes to WindowText, the palette role a QLabel
// draws its text with. The parent owns the label.
QLabel* textLabel(const QString& text, const WTextStyle& style, QColor fallbackColor, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(style.toFontOver(label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color ? style.color->toQColor() : fallbackColor);
    label->setPalette(palette);
    return label;
}

// An invalid variant stands for "no result" and closes the route with nullopt, which is what the
// sheet's cancel button sends. A valid variant that holds a null value still counts as a result.
void closeWith(QWidget* view, const QVariant& result)
{
    WRoute::close(view, result.isValid() ? std::optional<QVariant>(result) : std::nullopt);
}

// fillPath uses no pen, so the shape gets no outline.
void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

} // namespace

WAlertButton::WAlertButton(const WAlertAction& action, const WDialogLook& look, QWidget* parent)
    : QAbstractButton(parent)
    , m_action(action)
    , m_look(look)
{
    // The base class keeps the label, and sizeHint and paintEvent read it back through text(). The
    // icon stays out of it and is put in front only when painting.
    setText(action.label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(action.style.toFontOver(font()));
}

void WAlertButton::keyPressEvent(QKeyEvent* event)
{
    // Space presses a button already; Return and Enter do too, as on the other controls.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries KeypadModifier, so that bit is ignored. With Shift, Ctrl or
    // another modifier held, the key goes to the base class instead.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        // Holding the key down clicks once; the repeats are accepted without effect, so they do
        // not travel on to the parent.
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// A label 100 wide gives a hint of 132 by 44. The height is only a suggestion, as the views here
// fix their buttons' heights themselves.
QSize WAlertButton::sizeHint() const
{
    const QSize label = fontMetrics().size(Qt::TextSingleLine, text());
    return QSize(label.width() + 32, kIosButtonHeight);
}

void WAlertButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The pressed tint darkens a light look and lightens a dark one.
    if (isDown())
        painter.fillRect(rect(), m_look.light ? QColor(0, 0, 0, 20) : QColor(255, 255, 255, 24));
    painter.setFont(font());
    // The action's own colour comes first, so a destructive action is red only when its style
    // names no colour.
    painter.setPen(m_action.style.color ? m_action.style.color->toQColor()
                                        : (m_action.isDestructive ? m_look.systemRed : m_look.systemBlue));
    QString label = text();
    if (m_action.icon)
        label = *m_action.icon + QStringLiteral("  ") + label;
    // Eliding to 16 less than the width leaves at least 8 free on either side of the centred text.
    painter.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(label, Qt::ElideRight, width() - 16));
}

WIosAlertView::WIosAlertView(Content content, WDialogLook look, QWidget* parent)
    : QWidget(parent)
    , m_look(look)
{
    setObjectName(QStringLiteral("WIosAlertView"));
    // Leaves the corners outside the rounded surface see-through instead of filling them with the
    // window background.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(16, 19, 16, 18);
    texts->setSpacing(4);
    if (content.title) {
        QLabel* title = textLabel(*content.title, content.titleStyle, m_look.title, this);
        title->setObjectName(QStringLiteral("title"));
        texts->addWidget(title);
    }
    QLabel* message = textLabel(content.message, content.messageStyle, m_look.message, this);
    message->setObjectName(QStringLiteral("message"));
    // An empty message keeps its label but hides it, and a hidden widget takes no room in the
    // layout.
    message->setVisible(!content.message.isEmpty());
    texts->addWidget(message);
    column->addLayout(texts);

    m_actionsArea = new QWidget(this);
    // Exactly two actions share a row; one, or three and more, go in a column. paintEvent makes
    // the same distinction to choose upright or level separators.
    QBoxLayout* actions = content.actions.size() == 2 ? static_cast<QBoxLayout*>(new QHBoxLayout(m_actionsArea))
                                                      : static_cast<QBoxLayout*>(new QVBoxLayout(m_actionsArea));
    // The top margin and the spacing of 1 are the gaps for the hairlines. Three stacked buttons
    // make the area 3 * 44 + 3 = 135 high.
    actions->setContentsMargins(0, 1, 0, 0);
    actions->setSpacing(1);
    for (const WAlertAction& action : content.actions) {
        auto* button = new WAlertButton(action, m_look, m_actionsArea);
        button->setFixedHeight(kIosButtonHeight);
        // Copied for the lambda, because the action lives in content, which ends with the
        // constructor while the button can be clicked later.
        QVariant result = action.result;
        connect(button, &QAbstractButton::clicked, this, [this, result]() { closeWith(this, result); });
        actions->addWidget(button);
        m_buttons << button;
    }
    // Hidden without actions, which also tells paintEvent to draw no hairlines.
    m_actionsArea->setVisible(!content.actions.empty());
    column->addWidget(m_actionsArea);
    setFixedWidth(kIosAlertWidth);
}

QSize WIosAlertView::sizeHint() const
{
    return QSize(kIosAlertWidth, layout()->sizeHint().height());
}

void WIosAlertView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, rect(), 14, m_look.surface);
    if (!m_actionsArea->isVisible())
        return;
    // Hairlines above the buttons and between them.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect area = m_actionsArea->geometry();
    painter.fillRect(QRect(area.left(), area.top(), area.width(), 1), m_look.separator);
    for (int i = 1; i < m_buttons.size(); ++i) {
        // Button geometry is relative to the actions area, so it is shifted into this view's
        // coordinates. QRect's right() and bottom() name the last pixel inside, so adding 1 hits
        // the gap: a button at 0 with width 134 ends at 133 and the line is drawn at 134.
        const QRect previous = m_buttons.at(i - 1)->geometry().translated(area.topLeft());
        if (m_buttons.size() == 2)
            painter.fillRect(QRect(previous.right() + 1, area.top(), 1, area.height()), m_look.separator);
        else
            painter.fillRect(QRect(area.left(), previous.bottom() + 1, area.width(), 1), m_look.separator);
    }
}

WMacAlertView::WMacAlertView(Content content, WDialogLook look, QWidget* parent)
    : QWidget(parent)
    , m_look(look)
{
    setObjectName(QStringLiteral("WMacAlertView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    WFocusOrder::setHolder(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 20, 16, 16);
    column->setSpacing(8);
    if (content.title) {
        QLabel* title
            = textLabel(*content.title, WTextStyle { .fontSize = 13.5, .fontWeight = 700 }, m_look.title, this);
        title->setObjectName(QStringLiteral("title"));
        column->addWidget(title);
    }
    // A custom message view takes the place of the message text. setParent makes it a child of the
    // alert, so it is destroyed together with it.
    if (content.messageView) {
        content.messageView->setParent(this);
        column->addWidget(content.messageView);
    } else if (!content.message.isEmpty()) {
        QLabel* message = textLabel(content.message, WTextStyle { .fontSize = 11.5 }, m_look.title, this);
        message->setObjectName(QStringLiteral("message"));
        column->addWidget(message);
    }
    column->addSpacing(8);
    // Two buttons sit side by side; more would not fit the alert's width, so they stack.
    QBoxLayout* row = content.actions.size() > 2 ? static_cast<QBoxLayout*>(new QVBoxLayout)
                                                 : static_cast<QBoxLayout*>(new QHBoxLayout);
    row->setSpacing(8);
    for (const WAlertAction& action : content.actions) {
        auto* button = new QPushButton(action.label, this);
        button->setObjectName(action.isDefault ? QStringLiteral("default") : QStringLiteral("action"));
        button->setProperty("destructive", action.isDestructive);
        button->setCursor(Qt::PointingHandCursor);
        // Return and Enter press the focused button, as Space does.
        button->setAutoDefault(true);
        button->setMinimumHeight(28);
        // The accent fills a default button under white text. On other buttons it colours the text
        // of destructive actions only, so a destructive default is white on red and a destructive
        // plain one is red on the plain fill.
        const QColor accent = action.isDestructive ? m_look.systemRed : m_look.systemBlue;
        // HexArgb writes the alpha first, as in "#ffrrggbb", and Qt style sheets read eight digits
        // in that order. The literals here and below follow the same layout.
        const QString fill = action.isDefault
            ? accent.name(QColor::HexArgb)
            : (m_look.light ? QStringLiteral("#ffffffff") : QStringLiteral("#ff48484a"));
        const QString text = action.isDefault
            ? QStringLiteral("#ffffffff")
            : (action.isDestructive ? accent.name(QColor::HexArgb) : m_look.title.name(QColor::HexArgb));
        // The arguments fill %1 to %4 in order: fill, text colour, weight, pressed fill. The
        // pressed fill derives from the accent on plain buttons too; darker(120) divides the
        // brightness by 1.2, so 240 becomes 200.
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; "
                           "font-size: 13px; font-weight: %3; padding: 4px 10px; }"
                           "QPushButton:pressed { background: %4; }")
                .arg(fill, text, action.isDefault ? QStringLiteral("600") : QStringLiteral("400"),
                    accent.darker(120).name(QColor::HexArgb)));
        QVariant result = action.result;
        connect(button, &QPushButton::clicked, this, [this, result]() { closeWith(this, result); });
        // Equal stretch shares the row evenly while the labels fit: 260 less margins of 32 and a
        // gap of 8 leaves 110 for each of two buttons.
        row->addWidget(button, 1);
        m_buttons << button;
    }
    column->addLayout(row);
    setFixedWidth(kMacAlertWidth);
}

QSize WMacAlertView::sizeHint() const
{
    return QSize(kMacAlertWidth, layout()->sizeHint().height());
}

void WMacAlertView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of half a pixel centres the border's 1-wide pen on the outermost pixels: at x =
    // 0.5 it covers 0 to 1. Without it, half the line would fall outside the widget. Surface and
    // border share the rectangle and radius so that their edges meet.
    fillRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, m_look.surface);
    painter.setPen(QPen(m_look.separator, 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

WActionSheetView::WActionSheetView(std::optional<QString> title, std::vector<WAlertAction> options,
    const QString& cancelLabel, WDialogLook look, QWidget* parent)
    : QWidget(parent)
    , m_look(look)
{
    setObjectName(QStringLiteral("WActionSheetView"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);

    // The options and the cancel button sit in two separate boxes, 8 apart, so that paintEvent can
    // give each its own rounded surface.
    m_group = new QWidget(this);
    auto* group = new QVBoxLayout(m_group);
    group->setContentsMargins(0, 0, 0, 0);
    // This gap of 1 between rows is where paintEvent draws the separators.
    group->setSpacing(1);
    if (title) {
        QLabel* label = textLabel(*title, WTextStyle { .fontSize = 13, .fontWeight = 600 }, m_look.message, m_group);
        label->setObjectName(QStringLiteral("title"));
        label->setContentsMargins(16, 14, 16, 14);
        group->addWidget(label);
    }
    for (const WAlertAction& option : options) {
        auto* button = new WAlertButton(option, m_look, m_group);
        button->setFixedHeight(kSheetRowHeight);
        QVariant result = option.result;
        connect(button, &QAbstractButton::clicked, this, [this, result]() { closeWith(this, result); });
        group->addWidget(button);
        m_options << button;
    }
    column->addWidget(m_group);

    m_cancelBox = new QWidget(this);
    auto* cancelLayout = new QVBoxLayout(m_cancelBox);
    cancelLayout->setContentsMargins(0, 0, 0, 0);
    // The action has no result, no colour and is not destructive, so it closes without a value and
    // is drawn in systemBlue.
    m_cancel = new WAlertButton(
        WAlertAction { .label = cancelLabel, .style = WTextStyle { .fontSize = 20, .fontWeight = 600 } }, m_look,
        m_cancelBox);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setFixedHeight(kSheetRowHeight);
    connect(m_cancel, &QAbstractButton::clicked, this, [this]() { closeWith(this, {}); });
    cancelLayout->addWidget(m_cancel);
    column->addWidget(m_cancelBox);
    // Options whose style names no size get 20, to match the cancel button. This has to follow
    // their construction, which sets the font from the style; starting from button->font() builds
    // on that font.
    for (WAlertButton* button : std::as_const(m_options)) {
        if (!button->action().style.fontSize)
            button->setFont(WTextStyle { .fontSize = 20 }.toFontOver(button->font()));
    }
}

QSize WActionSheetView::sizeHint() const
{
    // A preferred width only: unlike in the alerts, nothing here fixes it, so the host can give
    // the sheet another width.
    return QSize(kSheetMaxWidth, layout()->sizeHint().height());
}

void WActionSheetView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Each surface is painted here behind a whole box, so only the box's outer corners are
    // rounded, not those of every row.
    fillRounded(painter, m_group->geometry(), 14, m_look.surface);
    fillRounded(painter, m_cancelBox->geometry(), 14, m_look.cancelSurface);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect group = m_group->geometry();
    QList<QWidget*> rows;
    // Children come in the order they were created, which here is the order from top to bottom:
    // the title if there is one, then the options. The cast drops the layout, which is a child of
    // the group as well.
    for (QObject* child : m_group->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->isVisible())
            rows << widget;
    }
    // Stops one short of the end, so no line follows the last row: a title and three options make
    // four rows and three lines.
    for (int i = 0; i + 1 < rows.size(); ++i) {
        const QRect row = rows.at(i)->geometry().translated(group.topLeft());
        painter.fillRect(QRect(group.left(), row.bottom() + 1, group.width(), 1), m_look.separator);
    }
}
