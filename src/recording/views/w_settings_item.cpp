/*
 * Builds and paints settings rows, either single or joined in one rounded block. A row creates its
 * child widgets once, in its constructor, and reports use through one callback: the switch calls
 * it on a toggle row, the release tracker on a picker row. A block takes the fill and the rounded
 * corners away from its rows, paints both itself beneath them, and turns their plain callbacks
 * into one that carries the row's id. Design sizes go through the shared screen utility when the
 * widgets are built or painted.
 */
#include "recording/views/w_settings_item.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

const WScreenUtil& settingsScreen() { return WScreenUtil::instance(); }

WColor settingsRowBackground() { return theming(WColor(0xFFFFFFFF), WColor(0xFF2C2C2E)); }

// The chevron after a picker's value.
class SettingsChevron : public QWidget {
public:
    explicit SettingsChevron(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        const int side = int(settingsScreen().w(18));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(myColorTheme().icon.withOpacity(0.4).toQColor(), 1.6, Qt::SolidLine, Qt::RoundCap,
            Qt::RoundJoin));
        const double w = width();
        const double h = height();
        QPainterPath path;
        // Fractions of the side keep the shape at any scale: a side of 18 puts the points at (7.2,
        // 4.5), (11.7, 9) and (7.2, 13.5).
        path.moveTo(w * 0.4, h * 0.25);
        path.lineTo(w * 0.65, h * 0.5);
        path.lineTo(w * 0.4, h * 0.75);
        painter.drawPath(path);
    }
};

} // namespace

WSettingsItem::WSettingsItem(WSettingsItemData data, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_data(std::move(data))
    , m_onTap(std::move(onTap))
{
    const WScreenUtil& s = settingsScreen();
    setFixedHeight(int(std::round(s.h(m_data.height))));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(s.w(16)), 0, int(s.w(16)), 0);
    row->setSpacing(int(s.w(4)));
    auto* left = new QVBoxLayout;
    left->setSpacing(int(s.h(2)));
    left->addStretch();
    WTextStyle titleStyle = m_data.textStyle.value_or(myTextTheme().mainbodyMedium);
    left->addWidget(new WText(m_data.title, { .style = titleStyle, .maxLines = 1 }));
    // A blank description adds no second line: descriptionText() stays null and the two stretches
    // centre the title alone.
    if (m_data.isToggle && m_data.description && !m_data.description->trimmed().isEmpty()) {
        WTextStyle style = myTextTheme().footnote;
        style.color = myColorTheme().text.withOpacity(0.4);
        m_description = new WText(*m_data.description, { .style = m_data.descriptionStyle.value_or(style) });
        left->addWidget(m_description);
    }
    left->addStretch();
    row->addLayout(left, 1);
    if (m_data.isToggle) {
        // The switch's new state is dropped here, so the callback learns that the row was switched
        // but not to which value.
        m_switch = new TSwitch({ .value = m_data.value.value_or(false), .onChanged = [this](bool) {
                                    if (m_onTap)
                                        m_onTap();
                                } });
        row->addWidget(m_switch, 0, Qt::AlignVCenter);
    } else {
        WTextStyle style = myTextTheme().titleSmallMedium();
        style.color = myColorTheme().text.withOpacity(0.4);
        // Made even without a description, as an empty text, so valueText() is never null on a
        // picker row.
        m_value = new WText(m_data.description.value_or(QString()),
            { .style = m_data.descriptionStyle.value_or(style), .maxLines = 1 });
        m_value->setContentsMargins(0, 0, 0, int(s.h(1)));
        row->addWidget(m_value, 0, Qt::AlignVCenter);
        if (m_data.showTrailingIcon) {
            m_chevron = new SettingsChevron;
            row->addWidget(m_chevron, 0, Qt::AlignVCenter);
        }
        setCursor(Qt::PointingHandCursor);
    }
    // Every release on the row is kept; only a picker row taps.
    WTapTracker::attachOnRelease(
        this, m_data.isToggle ? std::function<void()>() : m_onTap, QStringLiteral("WSettingsItem"), Qt::AllButtons);
}

// Runs the callback on either kind of row, bypassing the tracker and leaving a toggle's switch
// where it is.
void WSettingsItem::tap()
{
    if (m_onTap)
        m_onTap();
}

void WSettingsItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Any colour in the data wins over the default, even a fully transparent one; WSettingsSection
    // relies on that to show its own fill through the rows.
    const WColor color = m_data.color.value_or(settingsRowBackground());
    const double r = settingsScreen().r(m_data.borderRadius);
    QPainterPath path;
    path.addRoundedRect(rect(), r, r);
    painter.fillPath(path, color.toQColor());
}

// The first row's colour fills the whole block and the colours of later rows are ignored; an empty
// list takes the default row background. Both colours are settled here, not at each paint.
WSettingsSection::WSettingsSection(QList<WSettingsItemData> items, std::function<void(const QString& id)> onTap,
    std::optional<WColor> dividerColor, QWidget* parent)
    : QWidget(parent)
    , m_dividerColor(dividerColor.value_or(myColorTheme().divider))
    , m_background(items.isEmpty() ? settingsRowBackground() : items.first().color.value_or(settingsRowBackground()))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // This one-pixel gap between rows is where paintEvent puts the dividers.
    column->setSpacing(1);
    for (WSettingsItemData item : items) {
        item.borderRadius = 0;
        // The block paints the rows' background, so that only its own corners are rounded.
        item.color = WColor(0x00000000);
        // Copied before the item is moved: the arguments of the call below are evaluated in no
        // fixed order, so reading item.id there could find a string already moved away.
        const QString id = item.id;
        auto* row = new WSettingsItem(std::move(item), [onTap, id] {
            if (onTap)
                onTap(id);
        });
        m_rows.append(row);
        column->addWidget(row);
    }
}

void WSettingsSection::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double r = settingsScreen().r(16);
    QPainterPath path;
    path.addRoundedRect(rect(), r, r);
    painter.fillPath(path, m_background.toQColor());
    painter.setPen(QPen(m_dividerColor.toQColor(), 1));
    for (qsizetype i = 0; i + 1 < m_rows.size(); ++i) {
        // QRect::bottom() is the last pixel row inside the widget, hence the 1: a 44 pixel row at
        // the top ends at 43 and its divider goes to 44, the gap before the next row.
        const double y = m_rows[i]->geometry().bottom() + 1;
        painter.drawLine(QPointF(settingsScreen().w(16), y), QPointF(width() - settingsScreen().w(16), y));
    }
}
