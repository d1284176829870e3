/*
 * Builds a one-line search box, a tickable list of options and a pill that opens a choice
 * elsewhere, all coloured from the current theme. The search box and the pill hand their whole
 * setup to their base class while it is being constructed and add little of their own. The list
 * wraps a list view whose builder makes one tappable row per option, then paints a rounded
 * background behind it. A tap goes from the row to the caller's handler; the tick stays where it
 * was built, so a new selection needs a new list.
 */
#include "ui_kit/controls/t_inputs.h"

#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_list_view.h"
#include "ui_kit/widgets/w_paint_color.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr char kOptionTickName[] = "optionTick";

// A thin line between option rows.
class WOptionDivider : public QWidget {
public:
    WOptionDivider()
    {
        // The height must be a whole number of pixels and at least 1: if 0.5_h comes to 0.4, it
        // rounds to 0 and the divider would vanish without the max.
        setFixedHeight(std::max(1, int(std::lround(0.5_h))));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 0, width(), 0.5_h), wPaintColor(wWithOpacity(myColorTheme().neutral1, 0.2)));
    }
};

} // namespace

namespace {

// Runs before the base class exists, so it is a free function that touches no member. It takes the
// parameters by value so both callbacks can be moved out of them.
TextFieldWithSpeech::Params searchSpeechParams(TSearch::Params params)
{
    // The prefix is optional; styling is skipped when it is null, and the null is passed on as it
    // is.
    if (params.prefix)
        WIconStyle::apply(params.prefix, { .size = 16, .color = wWithOpacity(myColorTheme().neutral1, 0.5) });
    TextFieldWithSpeech::Params speech;
    speech.maxLines = 1;
    speech.hintText = wTr(Msg::commonSearch);
    speech.prefix = params.prefix;
    speech.backgroundColor = myColorTheme().neutral4;
    speech.onChanged = std::move(params.onChanged);
    speech.onSubmitted = std::move(params.onSubmitted);
    speech.sttTimeoutMs = 8000;
    speech.wordLimit = 9999;
    return speech;
}

} // namespace

TSearch::TSearch(Params params, QWidget* parent)
    : TextFieldWithSpeech(searchSpeechParams(std::move(params)), parent)
{
    setFixedHeight(int(std::lround(36_h)));
}

QLineEdit* TSearch::field() const
{
    // Gives null when the base class's field is not a QLineEdit, so a caller has to check before
    // using it.
    return qobject_cast<QLineEdit*>(fieldWidget());
}

WColor TOptionList::background()
{
    const WColorTheme& c = myColorTheme();
    return theming(c.neutral9, wWithOpacity(c.neutral1, 0.1));
}

TOptionList::TOptionList(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    // The row builder captures copies of these three values instead of `this`, so it does not
    // depend on the list object's members. The tick colour is therefore fixed at construction,
    // while the background is looked up on each paint.
    const QString selected = m_params.selectedId;
    const WColor tickColor = wWithOpacity(myColorTheme().icon, 0.9);
    auto onSelect = m_params.onSelect;
    auto* list = new WListView<WOptionItem>(
        [selected, onSelect, tickColor](const WOptionItem& item, int, const QList<WOptionItem>&) -> QWidget* {
            QList<QWidget*> children { wExpanded(new WText(item.name, { .style = myTextTheme().titleMedium })) };
            // Ids need not be unique: two items sharing the selected id both get a tick, and an id
            // found in no item leaves the list without one.
            if (isTicked(item, selected)) {
                auto* tick = new WContainer(
                    { .child = new WIcon(QStringLiteral("checkmark"), 18, tickColor), .size = 24, .center = true });
                // The name is the mark by which rowShowsTick recognises a ticked row later; the
                // two must use the same constant.
                tick->setObjectName(kOptionTickName);
                children.append(tick);
            }
            // With no onSelect the row gets an empty function, not a lambda around one, since
            // calling an empty std::function throws. The lambda keeps its own copy of the item
            // because the builder receives it by reference.
            return new WContainer({ .child = WRow::center(children, { .gap = 4_w }),
                .onTap
                = onSelect ? std::function<void()>([onSelect, item] { onSelect(item); }) : std::function<void()>(),
                .height = 44_h,
                .padding = QMarginsF(16_w, 0, 16_w, 0),
                .pressedOpacity = 0.4 });
        },
        m_params.items,
        { .padding = QMarginsF(), .shrinkWrap = m_params.shrinkWrap, .separatorBuilder = [](int) -> QWidget* {
             return new WOptionDivider;
         } });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    // Scoped to the list: a rule for every widget would reach its scroll bar too and draw it in
    // the style sheet's own look, with arrow buttons, instead of the app's thin bar.
    list->setStyleSheet(QStringLiteral("WListViewBase { background: transparent; }"));
    // The viewport must not fill itself, or it would cover the rounded background painted by
    // paintEvent.
    list->viewport()->setAutoFillBackground(false);
}

QList<WContainer*> TOptionList::rows() const
{
    QList<WContainer*> out;
    const auto* list = findChild<WListViewBase*>();
    if (!list)
        return out;
    // Dividers are plain widgets, so the cast to WContainer drops them should they be among the
    // built items.
    for (QWidget* item : list->builtItems())
        if (auto* row = qobject_cast<WContainer*>(item))
            out.append(row);
    return out;
}

bool TOptionList::rowShowsTick(const WContainer* row)
{
    // The search is recursive, which matters because the tick sits inside the row's inner layout.
    // A null row counts as unticked.
    return row && row->findChild<QWidget*>(kOptionTickName) != nullptr;
}

void TOptionList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(wPaintColor(background()));
    painter.drawRoundedRect(QRectF(rect()), 8_r, 8_r);
}

WColor WOptionSelect::resolveBackground(std::optional<WColor> background)
{
    const WColorTheme& c = myColorTheme();
    return background.value_or(theming(c.neutral9, wWithOpacity(c.neutral1, 0.1)));
}

// Two nested containers share the work: the inner one draws the box and its shadow, the outer one
// takes the tap and fades, so the whole pill fades together. Where 48_h comes to 48, the 12 above
// and below leave 24, exactly the icon's box. A long label is cut with an ellipsis and does not
// push the icon out.
WOptionSelect::WOptionSelect(const QString& label, std::function<void()> onTap, const QString& iconSymbol,
    std::optional<WColor> background, QWidget* parent)
    : WContainer(
        {
            .child = new WContainer({
                .child = new WRow(
                    { wExpanded(new WText(label,
                          { .style = myTextTheme().titleMedium, .maxLines = 1, .overflow = WTextOverflow::ellipsis })),
                        new WContainer({ .child = new WIcon(iconSymbol, 16, myColorTheme().neutral1),
                            .size = 24,
                            .center = true }) },
                    { .mainAxisSize = WMainAxisSize::min, .gap = 8 }),
                .height = 48_h,
                .radius = 16,
                .color = resolveBackground(background),
                .boxShadow = myShadow().dropShadow2,
                .padding = QMarginsF(16, 12, 16, 12),
            }),
            .onTap = std::move(onTap),
            .pressedOpacity = 0.4,
        },
        parent)
{ }
