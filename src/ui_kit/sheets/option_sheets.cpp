/*
 * Lets the user choose one option from a list, either in a sheet with a ticked list and a confirm
 * button or on a turning wheel. In the list sheet a tap stores the new id and queues a rebuild,
 * because another tick means building the list anew; m_offset carries the scroll position from the
 * old list to the new one. On the wheel, scrolling, dragging, tapping and the arrow keys all end
 * in turnTo, which changes m_index and reports the new item at once, without a confirm step.
 */
#include "ui_kit/sheets/option_sheets.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_logger.h"
#include "ui_kit/controls/t_inputs.h"
#include "ui_kit/sheets/title_sheet.h"
#include "ui_kit/widgets/w_list_view.h"
#include "ui_kit/widgets/w_tap_handler.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

int optionPx(double value)
{
    return int(std::lround(value));
}

} // namespace

double OptionsSheet::initialOffset(const QList<WOptionItem>& options, const QString& selectedId)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < options.size(); ++i) {
        if (options[i].id == selectedId) {
            index = i;
            break;
        }
    }
    // With no match the index is -1, giving -4 rows, which the clamp turns into 0. Index 5 gives 2
    // rows, or 88 when 44_h is 44.
    return std::max(0.0, double(index - 3) * 44_h);
}

OptionsSheet::OptionsSheet(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_selected(m_params.selectedId)
    , m_offset(initialOffset(m_params.options, m_params.selectedId))
{
    m_listHost = new QWidget;
    auto* hostLayout = new QVBoxLayout(m_listHost);
    hostLayout->setContentsMargins(optionPx(16_w), 0, optionPx(16_w), 0);
    hostLayout->setSpacing(0);
    // The button reads m_selected when pressed, so it returns the latest tick even if the list has
    // not been rebuilt yet.
    m_sheet = new ActionSheet({
        .title = m_params.title,
        .child = m_listHost,
        .onTap = [this] { WNavigatorUtils::safePop(this, m_selected); },
        .inlineAction = true,
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sheet);
    rebuildList();
}

void OptionsSheet::rebuildList()
{
    if (m_list) {
        // Keep where the user scrolled to; the old list may be running the tap that got us here.
        if (auto* scroll = m_list->findChild<WListViewBase*>())
            m_offset = scroll->verticalScrollBar()->value();
        m_list->hide();
        m_list->deleteLater();
    }
    m_list = new TOptionList({
        .selectedId = m_selected,
        .items = m_params.options,
        .onSelect = [this](const WOptionItem& item) { select(item.id); },
        .shrinkWrap = m_params.shrink,
    });
    auto* layout = static_cast<QVBoxLayout*>(m_listHost->layout());
    if (m_params.shrink) {
        layout->addWidget(m_list, 0, Qt::AlignTop | Qt::AlignHCenter);
        layout->addStretch(1);
    } else {
        layout->addWidget(m_list, 1);
    }
    if (auto* scroll = m_list->findChild<WListViewBase*>())
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Before the first show, showEvent sets the position. Later rebuilds wait one turn of the
    // event loop so that the new list has its layout and scroll range; with m_list as context the
    // call is dropped if that list is gone.
    if (isVisible())
        QTimer::singleShot(0, m_list, [this] { applyOffset(); });
}

QSize OptionsSheet::sizeHint() const
{
    const QSize frame = QWidget::sizeHint();
    const int listHint = m_list ? m_list->sizeHint().height() : 0;
    // Each row is 44h with a hairline between rows; the list's own margins come on top.
    const int rows = optionPx(double(m_params.options.size()) * (44_h + 1) + 12_h);
    // Swaps the list's own hint for the height of all rows. Ten options at scale 1 need 10 x 45 +
    // 12 = 462; with 100 of other content that is 562, cut to 450 in an 800-high window.
    const int height = frame.height() - listHint + rows;
    const int cap = optionPx(WScreenUtil::instance().sh() * 9 / 16);
    return QSize(frame.width(), std::min(height, std::max(cap, frame.height())));
}

void OptionsSheet::select(const QString& id)
{
    if (id == m_selected)
        return;
    m_selected = id;
    QPointer<OptionsSheet> self(this);
    // The tap comes from a row of the list that rebuildList replaces, so the rebuild waits until
    // the handler has returned.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->rebuildList();
    });
}

void OptionsSheet::applyOffset()
{
    if (m_params.shrink || !m_list)
        return;
    if (auto* scroll = m_list->findChild<WListViewBase*>())
        scroll->verticalScrollBar()->setValue(optionPx(m_offset));
}

void OptionsSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyOffset();
}

int WPicker::initialIndex(const QList<WOptionItem>& items, const std::optional<QString>& selectedId)
{
    if (!selectedId)
        return 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].id == *selectedId)
            return int(i);
    }
    return 0;
}

// m_items must stay declared before m_index, whose initial value is looked up in it. An empty list
// also gives index 0, so m_items[m_index] may be read only after a check for emptiness.
WPicker::WPicker(std::optional<QString> selectedId, QList<WOptionItem> items,
    std::function<void(const WOptionItem&)> onChanged, QWidget* parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_onChanged(std::move(onChanged))
    , m_index(initialIndex(m_items, selectedId))
{
    setFocusPolicy(Qt::WheelFocus);
}

QSize WPicker::sizeHint() const
{
    return QSize(optionPx(200_w), optionPx(kItemExtent * 5));
}

void WPicker::turnTo(int index)
{
    if (m_items.isEmpty())
        return;
    const int clamped = std::clamp(index, 0, int(m_items.size()) - 1);
    // Turning past either end clamps back to the current index and calls no handler.
    if (clamped == m_index)
        return;
    m_index = clamped;
    update();
    if (m_onChanged) {
        const WOptionItem item = m_items[m_index];
        wRunTapHandler([this, item] { m_onChanged(item); }, QStringLiteral("WPicker"));
    }
}

void WPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    const double centreY = area.center().y();
    // The standard selection band: the tertiary system fill, rounded at both ends.
    const QRectF band(area.left() + 8, centreY - kItemExtent / 2, area.width() - 16, kItemExtent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theming<QColor>(QColor::fromRgba(0x1F767680), QColor::fromRgba(0x3D767680)));
    painter.drawRoundedRect(band, band.height() / 2, band.height() / 2);

    const WTextTheme& text = myTextTheme();
    const WColor color = text.mainbodyLarge.color.value_or(myColorTheme().text);
    QFont font = text.mainbodyLarge.copyWith({ .fontSize = 18_sp }).toFont();
    painter.setFont(font);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        // Distance of the row's centre from the band's. With index 2 and a drag shift of 10, item
        // 3 sits 32 - 10 = 22 below the middle.
        const double offset = (double(i) - m_index) * kItemExtent - m_dragShift;
        if (std::abs(offset) > area.height() / 2 + kItemExtent)
            continue;
        // Items fade and shrink towards the wheel's rim.
        const double away = std::min(1.0, std::abs(offset) / (area.height() / 2 + kItemExtent / 2));
        // In a 120-high wheel a neighbour 32 away gets 32 / 76 = 0.42, which leaves about 0.7 of
        // its opacity and 0.9 of its height.
        QColor ink = color.toQColor();
        ink.setAlphaF(ink.alphaF() * (1.0 - 0.7 * away));
        painter.setPen(ink);
        painter.save();
        painter.translate(area.center().x(), centreY + offset);
        painter.scale(1.0, 1.0 - 0.25 * away);
        painter.drawText(QRectF(-area.width() / 2, -kItemExtent / 2, area.width(), kItemExtent), Qt::AlignCenter,
            m_items[i].name);
        painter.restore();
    }
}

void WPicker::wheelEvent(QWheelEvent* event)
{
    // Fine-grained wheels send parts of a notch, so the remainder is kept: three deltas of 50 make
    // 150, which is one step with 30 left over. Positive deltas move to earlier items.
    m_wheelRest += event->angleDelta().y();
    const int steps = int(m_wheelRest / 120);
    if (steps != 0) {
        m_wheelRest -= steps * 120;
        turnTo(m_index - steps);
    }
    event->accept();
}

void WPicker::mousePressEvent(QMouseEvent* event)
{
    m_dragY = event->position().y();
    m_dragShift = 0;
    event->accept();
}

void WPicker::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragY)
        return;
    m_dragShift = *m_dragY - event->position().y();
    update();
}

void WPicker::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragY)
        return;
    const double moved = m_dragShift;
    // The drag is cleared before turnTo, so the change handler already finds the wheel at rest.
    m_dragY.reset();
    m_dragShift = 0;
    if (std::abs(moved) < 3) {
        // A tap on a row turns the wheel to it.
        const double fromCentre = event->position().y() - rect().center().y();
        // In a 160-high wheel the centre is y 79. A tap at y 115 is 36 away, and 36 / 32 rounds to
        // 1, so the next item is chosen.
        turnTo(m_index + int(std::lround(fromCentre / kItemExtent)));
    } else {
        turnTo(m_index + int(std::lround(moved / kItemExtent)));
    }
    // turnTo repaints only when the index changes, but a short drag must still snap back.
    update();
}

void WPicker::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up)
        turnTo(m_index - 1);
    else if (event->key() == Qt::Key_Down)
        turnTo(m_index + 1);
    else
        QWidget::keyPressEvent(event);
}

PickerSheet::PickerSheet(Params params, QWidget* parent)
    : QWidget(parent)
{
    m_picker = new WPicker(params.selectedId, params.rows, params.onChanged);
    m_picker->setFixedHeight(optionPx(params.height.value_or(120_h)));
    const QMarginsF padding = params.padding.value_or(QMarginsF(0, 0, 0, 10_h));
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(
        optionPx(padding.left()), optionPx(padding.top()), optionPx(padding.right()), optionPx(padding.bottom()));
    bodyLayout->addWidget(m_picker);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TitleSheet(body, params.title));
}
