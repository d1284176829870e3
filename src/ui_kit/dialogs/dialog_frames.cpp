/*
 * Builds the frames that dialogs are shown in: a painted card with a cross, a card with a round
 * cross over its corner, and a full-window page with a back chevron. Each constructor wraps the
 * caller's child in kit widgets and gives the way out a tap handler, which runs the caller's
 * `onClose` or pops the dialog through WNavigatorUtils::safePop. Scaled measures pass through
 * dialogsPx before they reach a Qt layout, which takes whole pixels.
 */
#include "ui_kit/dialogs/dialog_frames.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_blur_container.h"
#include "ui_kit/widgets/w_gesture_detector.h"
#include "ui_kit/widgets/w_tap_handler.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Rounds to the nearest pixel, 15.5 giving 16, where a plain cast would cut it to 15.
int dialogsPx(double value)
{
    return int(std::lround(value));
}

// The absorbing wrapper of a PageDialog's content: presses on it never reach the dialog.
class DialogsAbsorbingBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // QWidget's own handler ignores a press, which sends it on to the parent; accepting it ends
    // that walk here.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

// The close button's tap: `onClose` when given, else the dialog closes with `answer`.
std::function<void()> dialogsCloseAction(QWidget* dialog, std::function<void()> onClose, std::optional<QString> answer)
{
    // The bare `dialog` pointer holds because the button that keeps this closure is a child of the
    // dialog.
    return [dialog, onClose = std::move(onClose), answer] {
        // With `onClose` given nothing is popped here, so closing the dialog is left to that
        // function.
        if (onClose)
            onClose();
        else if (answer)
            WNavigatorUtils::safePop(dialog, *answer);
        else
            WNavigatorUtils::safePop(dialog);
    };
}

} // namespace

// Opens a painter on `view` itself, so call it from the view's paintEvent. The pen is off, or an
// outline would be drawn around the fill.
void wPaintDialogCard(QWidget* view, WColor color, double radius)
{
    QPainter painter(view);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color.toQColor());
    painter.drawRoundedRect(QRectF(view->rect()), radius, radius);
}

// `child` may be null: ReviewDialog and MigrationDialog pass none and append their own column to
// this layout, below the cross.
ClosableDialog::ClosableDialog(QWidget* child, double width, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(dialogsPx(width));
    m_close = new WContainer({
        .child = new WIcon(QStringLiteral("xmark"), 20_w, myColorTheme().neutral1.withOpacity(0.2)),
        .onTap = dialogsCloseAction(this, std::move(onClose), QStringLiteral("close")),
        .size = 22_w,
        .pressedOpacity = 0.4,
    });
    m_close->setObjectName(QStringLiteral("close"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(dialogsPx(16_w), dialogsPx(16_h), dialogsPx(16_w), dialogsPx(24_h));
    layout->setSpacing(0);
    layout->addWidget(m_close, 0, Qt::AlignRight);
    layout->addSpacing(dialogsPx(8_h));
    if (child)
        layout->addWidget(child);
}

void ClosableDialog::paintEvent(QPaintEvent*)
{
    wPaintDialogCard(this, myColorTheme().neutral7, 24);
}

ClosableCircleDialog::ClosableCircleDialog(QWidget* child, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
{
    m_card = new WContainer({
        .child = child,
        .width = 360_w,
        .radius = 24,
        .color = myColorTheme().neutral7,
        .boxShadow = myShadow().dropShadow1,
        .padding = QMarginsF(16_w, 20_h, 16_w, 20_h),
    });
    // Given a parent but kept out of the layout, so that it can lie over the card; resizeEvent
    // places it.
    m_close = new WContainer(
        {
            .child = new WIcon(QStringLiteral("xmark"), 14_w, myColorTheme().neutral1.withOpacity(0.2)),
            .onTap = dialogsCloseAction(this, std::move(onClose), std::nullopt),
            .size = 22_w,
            .radius = 99,
            .color = myColorTheme().neutral1.withOpacity(0.05),
            .padding = QMarginsF(),
            .center = true,
            .pressedOpacity = 0.4,
        },
        this);
    m_close->setObjectName(QStringLiteral("close"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
    // Adding the card to the layout made it the newer child, stacked above the button, so the
    // button is lifted again.
    m_close->raise();
}

// Qt lets the layout handle a resize before this handler runs, so the card's geometry is already
// the new one.
void ClosableCircleDialog::resizeEvent(QResizeEvent*)
{
    const QRect card = m_card->geometry();
    // QRect::right() is the last pixel inside, hence the + 1. A card 360 wide at x 0, with a
    // margin of 16 and a button of 22, puts the button at 359 + 1 - 16 - 22 = 322.
    m_close->move(card.right() + 1 - dialogsPx(16_w) - m_close->width(), card.top() + dialogsPx(16_h));
    m_close->raise();
}

PageDialog::PageDialog(QWidget* child, QWidget* parent)
    : QWidget(parent)
{
    auto* chevron = new WIcon(QStringLiteral("chevron.left"), 26, myColorTheme().neutral9);
    auto* backBox = new QWidget;
    auto* backLayout = new QHBoxLayout(backBox);
    backLayout->setContentsMargins(dialogsPx(12_w), dialogsPx(8_h), dialogsPx(16_w), dialogsPx(8_h));
    backLayout->addWidget(chevron, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // Never narrower than the 26 of the icon, even where the scaled 16 comes out smaller.
    chevron->setFixedWidth(std::max(dialogsPx(16_w), 26));
    m_back = new WGestureDetector({ .child = backBox,
        .onTap = [this] { WNavigatorUtils::safePop(this); },
        .behavior = WHitTestBehavior::opaque });
    m_back->setObjectName(QStringLiteral("back"));

    m_content = new DialogsAbsorbingBox;
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    if (child)
        contentLayout->addWidget(child);

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_back, 0, Qt::AlignLeft);
    // The stretch of 1 gives the content all the height the back row and the bottom strip leave.
    layout->addWidget(m_content, 1);
    // This strip lies outside `m_content`, so a tap on it counts as beside the content.
    layout->addSpacing(56);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new WBlurContainer(column));
    // The content keeps its own presses: what reaches the dialog was pressed beside it.
    WTapTracker::attach(this,
        { .onTap = [this] { WNavigatorUtils::safePop(this); },
            .buttons = Qt::AllButtons,
            .press = WTapTracker::Take::all,
            .release = WTapTracker::Take::all,
            .tag = QStringLiteral("PageDialog"),
            .keyboard = false });
}

QSize PageDialog::sizeHint() const
{
    if (const QWidget* host = parentWidget())
        return host->size();
    // Without a parent there is no window to fill, so a fixed size stands in.
    return QSize(1280, 800);
}
