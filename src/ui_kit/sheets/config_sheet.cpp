/*
 * Builds the parts of a settings sheet: the frame with its generate button, titled sections, a
 * two-column grid of style cards and a row of option chips. The grid and the chip row handle a
 * choice alike: a tap only calls `onChanged` with the tapped id, and the look changes when the
 * owner answers with `setSelectedId`. They apply it differently, as the grid throws its cards away
 * and builds new ones, while the chips stay and animate. Looks come from static `resolve…` methods
 * that read the current theme on each call. Sizes stay fractional through the arithmetic and
 * become whole pixels at the end.
 */
#include "ui_kit/sheets/config_sheet.h"

#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_ui_animation.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/scroll/fading_edge_scroll_view.h"
#include "ui_kit/scroll/w_scroll_controller.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_gesture_detector.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Rounds to the nearest pixel with halves going away from zero, so 166.5 becomes 167. Layout code
// here rounds positions through this one function, which keeps neighbouring edges consistent.
int configPx(double value)
{
    return int(std::lround(value));
}

// A length scaled twice by the width (or height) factor, as some gaps of these sheets are.
double configDoubleW(double value)
{
    return WScreenUtil::instance().w(WScreenUtil::instance().w(value));
}

double configDoubleH(double value)
{
    return WScreenUtil::instance().h(WScreenUtil::instance().h(value));
}

// A style may leave its colour unset. The theme's text colour then stands in, so callers have a
// real colour to apply an opacity to.
WColor configStyleColor(const WTextStyle& style)
{
    return style.color.value_or(myColorTheme().text);
}

// Reads a colour from a loosely typed style map. An absent key arrives as an invalid variant and
// gives none, as does a value that is not convertible to an unsigned number; `build()` then falls
// back to the theme's blue.
std::optional<WColor> configColorOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // Qt can also convert a QString to a QColor, so `canConvert` alone would let strings in. The
    // type id test limits this branch to real QColor values; the rest is read as a packed ARGB
    // number below.
    if (value.canConvert<QColor>() && value.metaType().id() == QMetaType::QColor)
        return WColor(value.value<QColor>().rgba());
    bool ok = false;
    const quint32 argb = value.toUInt(&ok);
    return ok ? std::optional<WColor>(WColor(argb)) : std::nullopt;
}

// Mixes alpha, red, green and blue separately and packs them as ARGB. From alpha 0 to 255 at t =
// 0.5 the result is 127.5, rounded to 128.
WColor configLerp(WColor from, WColor to, double t)
{
    // The clamp keeps each channel within its 8 bits, since a larger value would spill into the
    // neighbouring channel when shifted. The unsigned result also keeps the shift by 24 out of the
    // sign bit of an int.
    const auto mix = [t](int a, int b) { return quint32(std::clamp(int(std::lround(a + (b - a) * t)), 0, 255)); };
    return WColor((mix(from.alpha(), to.alpha()) << 24) | (mix(from.red(), to.red()) << 16)
        | (mix(from.green(), to.green()) << 8) | mix(from.blue(), to.blue()));
}

// Ease-in-out: the cubic (0.42, 0) (0.58, 1).
double configEaseInOut(double t)
{
    // Built once on first use and then shared by every chip. The segment's last point is the end
    // of the curve, (1, 1); the start at (0, 0) is implied.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

} // namespace

// --- ConfigSheetLayout

QMarginsF ConfigSheetLayout::resolvePadding(const std::optional<QMarginsF>& padding, bool scrollable)
{
    // A given padding replaces the default whole. A caller that passes its own for a scrolling
    // body must include the room at the bottom for the floating button.
    if (padding)
        return *padding;
    return scrollable ? QMarginsF(16_w, 0, 16_w, 120_h) : QMarginsF(16_w, 0, 16_w, 0);
}

ConfigSheetLayout::ConfigSheetLayout(Params params, QWidget* parent)
    : QWidget(parent)
    , m_child(params.child)
    , m_padding(resolvePadding(params.padding, params.scrollable))
{
    QWidget* body = nullptr;
    if (params.scrollable) {
        m_scroll = new WFadingScrollView({
            .child = params.child,
            .gradientFractionOnEnd = 0.25,
            .controller = params.scrollController,
            .padding = m_padding,
            .alwaysWrap = true,
        });
        body = m_scroll;
    } else {
        // Without scrolling, the padding goes on a plain container and `m_scroll` stays null. The
        // height methods below use that null to tell the two cases apart.
        body = new WContainer({ .child = params.child, .padding = m_padding });
    }
    m_sheet = new ActionSheet({
        .title = params.title,
        .child = body,
        .onTap = std::move(params.onGenerate),
        .isValid = true,
        .btnText = params.btnText.value_or(wTr(Msg::commonGenerate)),
        .inlineAction = false,
        .backgroundColor = params.backgroundColor,
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sheet);
}

bool ConfigSheetLayout::hasHeightForWidth() const
{
    // With a scroll view the answer is always yes, because `heightForWidth` computes the height
    // itself. Otherwise the base class decides, which asks the layout holding the sheet.
    return m_scroll || QWidget::hasHeightForWidth();
}

// Measures the sheet as if the scroll view were as tall as its content. If the sheet asks for 500
// and the scroll view for 300, the frame takes 200; content of 900 with 120 of vertical padding
// then gives 200 + 900 + 120 = 1220.
int ConfigSheetLayout::heightForWidth(int width) const
{
    const auto heightOf = [](const QWidget* view, int w) {
        if (!view)
            return 0;
        // A negative height means the view has no height for that width, so its size hint is used
        // instead.
        const int forWidth = view->hasHeightForWidth() ? view->heightForWidth(w) : -1;
        return forWidth >= 0 ? forWidth : view->sizeHint().height();
    };
    if (!m_scroll)
        return heightOf(m_sheet, width);
    // The sheet around the scroll view, plus what the content needs in place of the view's hint.
    const int chrome = heightOf(m_sheet, width) - heightOf(m_scroll, width);
    // The content is measured at the width left inside the padding, because wrapped text grows
    // taller as it narrows: 400 wide with 16 on each side leaves 368.
    const int inner = width - configPx(m_padding.left() + m_padding.right());
    return chrome + heightOf(m_child, inner) + configPx(m_padding.top() + m_padding.bottom());
}

// --- ConfigSheetSection

ConfigSheetSection::ConfigSheetSection(const QString& title, QWidget* child, std::optional<double> gap, QWidget* parent)
    : QWidget(parent)
{
    m_title = new WText(title, { .style = myTextTheme().titleLargeHighlight() });
    // A plain box layout: it gives wrapping content the height its width needs.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The gap is the layout's spacing, so it applies only between title and content. With a null
    // child the section is just its title.
    layout->setSpacing(configPx(gap.value_or(8_h)));
    layout->addWidget(m_title);
    if (child)
        layout->addWidget(child);
}

// --- ConfigSheetStyle

ConfigSheetStyle::CardLook ConfigSheetStyle::resolveCardLook(bool selected)
{
    const WColorTheme& colors = myColorTheme();
    if (selected)
        return { .borderColor = colors.neutral1, .borderWidth = 1.5_w, .padding = 14_w };
    if (isLightMode())
        return { .borderColor = WColors::transparent, .borderWidth = 1.5_w, .padding = 14_w };
    // The thinner dark border gets the difference back as padding.
    return { .borderColor = colors.neutral1.withOpacity(0.1), .borderWidth = 1_w, .padding = 14.5_w };
}

// Pairs indexes in reading order: 5 cards give (0, 1), (2, 3), (4, -1), and a count of 0 gives no
// rows.
QList<std::pair<int, int>> ConfigSheetStyle::rowsOf(int count)
{
    QList<std::pair<int, int>> rows;
    for (int i = 0; i < count; i += 2)
        rows.append({ i, i + 1 < count ? i + 1 : -1 });
    return rows;
}

double ConfigSheetStyle::columnGap()
{
    // With a width factor of 1.5, 12 becomes 18 and then 27.
    return configDoubleW(12);
}

double ConfigSheetStyle::rowGap()
{
    return 12_h;
}

ConfigSheetStyle::ConfigSheetStyle(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    build();
}

// An unchanged id returns early and keeps the cards. A changed one rebuilds them all, so pointers
// taken from `cards()` earlier must not be kept across this call.
void ConfigSheetStyle::setSelectedId(std::optional<QString> id)
{
    if (id == m_params.selectedId)
        return;
    m_params.selectedId = std::move(id);
    build();
}

QStringList ConfigSheetStyle::ids() const
{
    QStringList out;
    for (const QWidget* card : m_cards)
        out.append(card->objectName());
    return out;
}

// Replaces every card with one built from `m_params` and the current theme. It runs from the
// constructor and on each change of selection.
void ConfigSheetStyle::build()
{
    // The list is emptied before the new cards go in. Deletion is deferred because a rebuild can
    // start inside a card's own tap handler, when `onChanged` leads the owner to `setSelectedId`.
    // Until then the old cards remain children of the grid, so they are hidden.
    for (QWidget* card : std::exchange(m_cards, {})) {
        card->hide();
        card->deleteLater();
    }
    const WColorTheme& colors = myColorTheme();
    const WTextTheme& texts = myTextTheme();
    for (const QVariantMap& style : m_params.styles) {
        const QString id = style.value(QStringLiteral("id")).toString();
        // With no selected id, no card is marked. The match is by id alone, so cards sharing an id
        // would all be marked.
        const CardLook look = resolveCardLook(m_params.selectedId && id == *m_params.selectedId);
        auto* icon = new WImage({
            .source = style.value(QStringLiteral("icon")).toString(),
            .size = 20_w,
            .color = configColorOf(style.value(QStringLiteral("iconColor"))).value_or(colors.blue),
        });
        // The arrow takes the border's colour. On an unselected card in light mode that is
        // transparent, so the arrow disappears while the icon row keeps its layout.
        auto* arrow = new WIcon(QStringLiteral("arrow.up.right"), 20_w, look.borderColor);
        arrow->setObjectName(QStringLiteral("arrow"));
        auto* title = new WText(style.value(QStringLiteral("title")).toString(),
            { .style = texts.medium.copyWith(
                  { .fontSize = 14, .color = configStyleColor(texts.medium).withOpacity(0.8) }) });
        title->setObjectName(QStringLiteral("title"));
        // The description is drawn at 80 % over its 80 % colour: 64 % in all.
        auto* description = new WText(style.value(QStringLiteral("description")).toString(),
            { .style = texts.medium.copyWith(
                  { .fontSize = 12, .height = 1.3, .color = colors.neutral1.withOpacity(0.8 * 0.8) }),
                .maxLines = 4,
                .overflow = WTextOverflow::ellipsis });
        description->setObjectName(QStringLiteral("description"));
        // From the top: a card beside a taller one keeps the rest empty below.
        auto* column
            = WColumn::start({ new WRow({ icon, wExpanded(new QWidget), arrow }), new WSizedBox(0, configDoubleH(5)),
                                 title, new WSizedBox(0, configDoubleH(4)), description },
                { .crossAxisAlignment = WCrossAxisAlignment::stretch });
        auto* box = new WContainer({
            .child = column,
            .radius = 16,
            .color = colors.neutral9,
            .boxShadow = myShadow().dropShadow2,
            .borderWidth = look.borderWidth,
            .borderColor = look.borderColor,
            .padding = QMarginsF(look.padding, look.padding, look.padding, look.padding),
        });
        box->setObjectName(QStringLiteral("box"));
        // The callback and the id are copied into the tap handler, so it does not read `m_params`,
        // which may change while the handler runs.
        auto onChanged = m_params.onChanged;
        auto* card = new WGestureDetector({ .child = box,
            .onTap =
                [onChanged, id] {
                    if (onChanged)
                        onChanged(id);
                },
            .behavior = WHitTestBehavior::translucent });
        // The object name carries the style's id; `ids()` reads it back from here.
        card->setObjectName(id);
        card->setCursor(Qt::PointingHandCursor);
        card->setParent(this);
        // Qt does not show a child added to a parent that is already visible, so cards made by a
        // rebuild need this call.
        card->show();
        m_cards.append(card);
    }
    updateGeometry();
    // A rebuild usually leaves the grid's size unchanged, and then Qt sends no resize event.
    // Placing the cards directly keeps the new ones from staying at their default geometry; the
    // handler ignores its event, so null will do.
    if (width() > 0)
        resizeEvent(nullptr);
}

// Computes the whole grid for one width without moving anything. `heightForWidth` and
// `resizeEvent` both rely on it, so the height asked for matches the placement. `height` may be
// null.
QList<QRect> ConfigSheetStyle::placeCards(int width, int* height) const
{
    const double gap = columnGap();
    // At width 345 with a gap of 12 each card gets 166.5. The left card is rounded to 167, the
    // right one starts at 178.5, rounded to 179, and takes the remaining 166, so the row ends
    // exactly at 345.
    const double cardWidth = std::max(0.0, (width - gap) / 2);
    const auto heightOf = [cardWidth](QWidget* card) {
        const int forWidth = card->heightForWidth(configPx(cardWidth));
        return forWidth >= 0 ? forWidth : card->sizeHint().height();
    };
    QList<QRect> rects(m_cards.size());
    double y = 0;
    const QList<std::pair<int, int>> rows = rowsOf(int(m_cards.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const auto [left, right] = rows[r];
        // Both cards of a row take the height of the taller one.
        int rowHeight = heightOf(m_cards[left]);
        if (right >= 0)
            rowHeight = std::max(rowHeight, heightOf(m_cards[right]));
        if (r > 0)
            y += rowGap();
        rects[left] = QRect(0, configPx(y), configPx(cardWidth), rowHeight);
        if (right >= 0)
            rects[right] = QRect(configPx(cardWidth + gap), configPx(y), width - configPx(cardWidth + gap), rowHeight);
        // `y` stays fractional between rows so rounding errors do not add up. Rows of 150 and 140
        // with a gap of 12 start at 0 and 162 and give a height of 302.
        y += rowHeight;
    }
    if (height)
        *height = configPx(y);
    return rects;
}

// The natural width is two of the widest card plus the gap, since both columns are equally wide.
// The height follows from that width.
QSize ConfigSheetStyle::sizeHint() const
{
    int cardWidth = 0;
    for (const QWidget* card : m_cards)
        cardWidth = std::max(cardWidth, card->sizeHint().width());
    const int width = 2 * cardWidth + configPx(columnGap());
    return QSize(width, heightForWidth(width));
}

// A zero minimum lets a layout make the grid narrower than its cards' natural width, which makes
// their text wrap.
QSize ConfigSheetStyle::minimumSizeHint() const
{
    return QSize(0, 0);
}

int ConfigSheetStyle::heightForWidth(int width) const
{
    int height = 0;
    placeCards(width, &height);
    return height;
}

void ConfigSheetStyle::resizeEvent(QResizeEvent*)
{
    const QList<QRect> rects = placeCards(width(), nullptr);
    for (int i = 0; i < m_cards.size(); ++i)
        m_cards[i]->setGeometry(rects[i]);
}

// --- ConfigSheetHorizontalOptions

// One chip: a shadowed box (in every state) whose fill runs to the selected look over 400 ms.
class ConfigSheetHorizontalOptions::Chip : public QWidget {
public:
    // Starts at rest: both ends of the animation hold the current look and its value is 1, so a
    // chip selected from the start does not fade in. The fill area needs its layout before
    // `buildContent()` runs, because the texts are added to it.
    Chip(WOptionItem option, bool selected, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_option(std::move(option))
        , m_selected(selected)
        , m_animation(new WUiAnimation(ConfigSheetHorizontalOptions::kAnimationMs, this))
    {
        setObjectName(m_option.id);
        setCursor(Qt::PointingHandCursor);
        m_from = m_to = resolveChipLook(selected).fill;
        m_animation->setValue(1);
        // A tick repaints only the fill area. The texts are not rebuilt during the animation.
        connect(m_animation, &WUiAnimation::ticked, this, [this](double) { m_fill->update(); });
        m_fill = new FillArea(this);
        m_shadow = new WContainer({ .child = m_fill, .radius = 4_r, .boxShadow = myShadow().dropShadow2 });
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_shadow);
        auto* fillLayout = new QVBoxLayout(m_fill);
        fillLayout->setContentsMargins(configPx(16_w), 0, configPx(16_w), 0);
        buildContent();
        WTapTracker::attachButton(this, std::move(onTap), QStringLiteral("ConfigSheetHorizontalOptions"));
    }

    const QString& id() const { return m_option.id; }

    // Starts the run from the colour on screen, so a change of selection halfway through an
    // animation does not jump. `fill()` depends on both ends and on the animation's value, so it
    // must be read before `m_to` and the value are reset. The text colours switch at once in
    // `buildContent()`.
    void setSelected(bool selected)
    {
        if (selected == m_selected)
            return;
        m_selected = selected;
        m_from = fill();
        m_to = resolveChipLook(selected).fill;
        m_animation->setValue(0);
        m_animation->forward();
        buildContent();
    }

    // The fill drawn now; none while transparent throughout.
    std::optional<WColor> fill() const
    {
        // Easing is applied here, to the animation's raw value. A chip that has never been
        // selected has neither end set and returns none, so nothing is painted.
        const double t = configEaseInOut(m_animation->value());
        if (!m_from && !m_to)
            return std::nullopt;
        // A missing end fades the other one's alpha, as a box without a colour does.
        const WColor from = m_from.value_or(m_to->withAlpha(0));
        const WColor to = m_to.value_or(m_from->withAlpha(0));
        return configLerp(from, to, t);
    }

private:
    class FillArea : public QWidget {
    public:
        // The chip is kept only as a source for the colour, not passed on as the Qt parent. The
        // area enters the widget tree as the child of `m_shadow`.
        explicit FillArea(Chip* chip)
            : m_chip(chip)
        { }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            const std::optional<WColor> color = m_chip->fill();
            if (!color)
                return;
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            // Capped at half the shorter side, so the corners still fit a very small chip.
            const double radius = std::min(4_r, std::min(width(), height()) / 2.0);
            path.addRoundedRect(QRectF(rect()), radius, radius);
            painter.fillPath(path, color->toQColor());
        }

    private:
        Chip* m_chip;
    };

    // Replaces the chip's two texts to match `m_selected`. The old ones are removed first, so the
    // layout holds a single column at a time.
    void buildContent()
    {
        QLayout* layout = m_fill->layout();
        WLayoutItems::clear(layout, { .widgets = WLayoutItems::Widgets::deleteNow });
        const WTextTheme& texts = myTextTheme();
        const ChipLook look = resolveChipLook(m_selected);
        WTextStyle nameStyle = texts.buttonMediumHighlight();
        WTextStyle descriptionStyle
            = texts.buttonSmall.copyWith({ .color = configStyleColor(texts.buttonSmall).withOpacity(0.6) });
        // Only a selected chip in dark mode sets a text colour. It replaces both colours whole, so
        // the description loses its 60 % opacity too.
        if (look.textColor) {
            nameStyle = nameStyle.copyWith({ .color = look.textColor });
            descriptionStyle = descriptionStyle.copyWith({ .color = look.textColor });
        }
        const WTextOptions one { .maxLines = 1, .overflow = WTextOverflow::ellipsis, .textAlign = WTextAlign::center };
        WTextOptions nameOptions = one;
        nameOptions.style = nameStyle;
        WTextOptions descriptionOptions = one;
        descriptionOptions.style = descriptionStyle;
        auto* name = new WText(m_option.name, nameOptions);
        name->setObjectName(QStringLiteral("name"));
        auto* description = new WText(m_option.description.value_or(QString()), descriptionOptions);
        description->setObjectName(QStringLiteral("description"));
        layout->addWidget(
            WColumn::center({ name, description }, { .crossAxisAlignment = WCrossAxisAlignment::stretch }));
        // Lets presses pass through the texts to the area beneath them, so that they can reach the
        // chip's tap handling. The texts are new on each rebuild, so this is repeated every time.
        for (QWidget* child : m_fill->findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    WOptionItem m_option;
    bool m_selected;
    WUiAnimation* m_animation;
    std::optional<WColor> m_from;
    std::optional<WColor> m_to;
    WContainer* m_shadow = nullptr;
    FillArea* m_fill = nullptr;
};

ConfigSheetHorizontalOptions::TrackLook ConfigSheetHorizontalOptions::resolveTrackLook()
{
    const WColorTheme& colors = myColorTheme();
    return { .height = 42_h,
        .padding = 2_w,
        .radius = 6_r,
        .fill = theming(colors.neutral4, colors.neutral1.withOpacity(0.1)) };
}

// An unselected chip has neither fill nor text colour, so the track shows through. In light mode
// selection changes only the fill; in dark mode the fill is `neutral1`, so the text switches to
// `neutral9`.
ConfigSheetHorizontalOptions::ChipLook ConfigSheetHorizontalOptions::resolveChipLook(bool selected)
{
    const WColorTheme& colors = myColorTheme();
    if (!selected)
        return {};
    if (isLightMode())
        return { .fill = colors.neutral9 };
    return { .fill = colors.neutral1, .textColor = colors.neutral9 };
}

double ConfigSheetHorizontalOptions::chipGap()
{
    return 4_w;
}

// Takes the padding at both ends and the gaps between chips off the track, then divides the rest.
// A track of 340 with padding 2, gap 4 and 3 chips gives (336 - 8) / 3 = 109.33. No chips, or a
// track too narrow, gives 0.
double ConfigSheetHorizontalOptions::chipWidth(double trackWidth, int count)
{
    if (count <= 0)
        return 0;
    const double inner = trackWidth - 2 * resolveTrackLook().padding;
    return std::max(0.0, (inner - (count - 1) * chipGap()) / count);
}

// Chips are created only here, one per option, so the options are fixed for the widget's life.
// `resizeEvent` gives them their places.
ConfigSheetHorizontalOptions::ConfigSheetHorizontalOptions(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    setFixedHeight(configPx(resolveTrackLook().height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (const WOptionItem& option : m_params.options) {
        auto onChanged = m_params.onChanged;
        const bool selected = m_params.selectedId && option.id == *m_params.selectedId;
        m_chips.append(new Chip(
            option, selected,
            [onChanged, id = option.id] {
                if (onChanged)
                    onChanged(id);
            },
            this));
    }
}

// Every chip is told its state and ignores it if unchanged, so only chips that really change
// animate. No id, or one that matches no option, leaves none selected.
void ConfigSheetHorizontalOptions::setSelectedId(std::optional<QString> id)
{
    m_params.selectedId = std::move(id);
    for (Chip* chip : m_chips)
        chip->setSelected(m_params.selectedId && chip->id() == *m_params.selectedId);
}

// `Chip` is private to this class, so callers get the chips as plain widgets.
QList<QWidget*> ConfigSheetHorizontalOptions::chips() const
{
    return QList<QWidget*>(m_chips.begin(), m_chips.end());
}

// During an animation this is the blended colour of the moment, not the final one. An index out of
// range gives transparent.
WColor ConfigSheetHorizontalOptions::chipFill(int index) const
{
    if (index < 0 || index >= m_chips.size())
        return WColors::transparent;
    return m_chips[index]->fill().value_or(WColors::transparent);
}

// The 200w is only a preferred width: the expanding policy lets the row grow, and the zero minimum
// width lets it shrink.
QSize ConfigSheetHorizontalOptions::sizeHint() const
{
    return QSize(configPx(200_w), configPx(resolveTrackLook().height));
}

QSize ConfigSheetHorizontalOptions::minimumSizeHint() const
{
    return QSize(0, configPx(resolveTrackLook().height));
}

void ConfigSheetHorizontalOptions::paintEvent(QPaintEvent*)
{
    const TrackLook look = resolveTrackLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const double radius = std::min(look.radius, std::min(width(), height()) / 2.0);
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, look.fill.toQColor());
}

void ConfigSheetHorizontalOptions::resizeEvent(QResizeEvent*)
{
    const TrackLook look = resolveTrackLook();
    const double chip = chipWidth(width(), int(m_chips.size()));
    const int top = configPx(look.padding);
    const int chipHeight = std::max(0, height() - 2 * top);
    for (int i = 0; i < m_chips.size(); ++i) {
        const double x = look.padding + i * (chip + chipGap());
        // The width is the difference of two rounded edges, so rounding never accumulates. In a
        // 340 track with 3 chips of 109.33, the chips start at 2, 115 and 229 and are 109, 110 and
        // 109 wide; the last ends at 338, exactly the padding short of the track's end.
        m_chips[i]->setGeometry(configPx(x), top, configPx(x + chip) - configPx(x), chipHeight);
    }
}
