/*
 * Builds a pager row: a back circle, a pill with the page label that opens a menu of pages, and a
 * forward circle. Each of the three reports the wanted page through the m_onChanged callback as an
 * index counted from 0, and none of them changes m_index or the label itself. Which circles are
 * enabled is settled in the constructor, and previous() and next() check the limits again before
 * they report.
 */
#include "ui_kit/scroll/slide_pagination.h"

#include "data/catalog/app_message_keys.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/controls/w_popup_menu.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>

#include <algorithm>

namespace {

WColor paginationTextColor()
{
    return myColorTheme().text;
}

} // namespace

bool SlidePagination::previousEnabled(int currentIndex, int count)
{
    Q_UNUSED(count);
    return currentIndex > 0;
}

bool SlidePagination::nextEnabled(int currentIndex, int count)
{
    // With 5 pages, index 3 still has a next page and index 4 does not.
    return count >= 1 && currentIndex < count - 1;
}

QString SlidePagination::label(int currentIndex, int count)
{
    // Indexes count from 0 but readers count from 1, so index 0 of 5 gives x = 1 and y = 5.
    return wTr(Msg::pageQuizXOfY,
        { { QStringLiteral("x"), QString::number(currentIndex + 1) },
            { QStringLiteral("y"), QString::number(count) } });
}

QList<WPopupMenuItem> SlidePagination::menuItems(int count, QLatin1StringView pageKey)
{
    const QLatin1StringView key = pageKey.isEmpty() ? Msg::commonCardX : pageKey;
    QList<WPopupMenuItem> items;
    // The id is the index from 0, which choose() turns back into a number, while the text counts
    // from 1: id "0" goes with page 1.
    for (int i = 0; i < count; ++i)
        items.append(
            WPopupMenuItem::make(QString::number(i), wTr(key, { { QStringLiteral("x"), QString::number(i + 1) } })));
    return items;
}

// A disabled circle loses its shadow and drops to 0.4 opacity; buildCircle() applies the opacity
// only in that case.
SlidePagination::CircleLook SlidePagination::resolveCircleLook(bool enabled)
{
    // The card colour: white in light mode, the darkest grey in dark mode.
    return CircleLook {
        .size = kCircle,
        .fill = myColorTheme().neutral9,
        .chevron = paginationTextColor().withOpacity(0.8),
        .shadow = enabled,
        .opacity = enabled ? 1.0 : 0.4,
    };
}

SlidePagination::SlidePagination(
    int currentIndex, int count, std::function<void(int)> onChanged, QWidget* parent, QLatin1StringView pageKey)
    : QWidget(parent)
    , m_index(currentIndex)
    , m_count(count)
    , m_onChanged(std::move(onChanged))
{
    m_previous = buildCircle(false, previousEnabled(m_index, m_count));
    m_next = buildCircle(true, nextEnabled(m_index, m_count));

    const WTextStyle& labelStyle = myTextTheme().mainBodyMediumHighlight();
    // A label style without a colour falls back to the theme's text colour before the 0.8 opacity
    // is applied.
    m_label = new WText(label(m_index, m_count),
        { .style = labelStyle.copyWith({ .color = labelStyle.color.value_or(paginationTextColor()).withOpacity(0.8) }),
            .maxLines = 1,
            .softWrap = false });
    m_chevron = new RotatableWidget(new WImage({ .source = QStringLiteral("svgs/common/chevron_up.bold.svg"),
                                        .size = 17,
                                        .color = paginationTextColor().withOpacity(0.4) }),
        false);
    auto* pill = new WContainer({
        .child = new WRow({ m_label, m_chevron }, { .mainAxisSize = WMainAxisSize::min, .gap = kLabelGap }),
        .radius = 999,
        .color = myColorTheme().neutral9,
        .boxShadow = myShadow().dropShadow1,
        .padding = QMarginsF(40, 12, 34, 12),
    });
    pill->setObjectName(QStringLiteral("pill"));
    pill->setMinimumWidth(int(kPillMinWidth));
    // As wide as the pill, the menu opens centred on it.
    const int pillWidth = std::max(int(kPillMinWidth), pill->sizeHint().width());
    // The menu's items are made when getItems is called, from a copy of the count. `pageKey` is a
    // view that does not own its characters, so the text behind it must outlive the menu.
    const int pages = m_count;
    m_menu = new TPopupMenu({
        .getItems = [pages, pageKey](QWidget*) { return menuItems(pages, pageKey); },
        .onChanged = [this](const QString& id) { choose(id); },
        .onClose = [this] { setMenuOpen(false); },
        .onOpen = [this] { setMenuOpen(true); },
        .child = pill,
        .width = double(pillWidth),
    });
    m_menu->setObjectName(QStringLiteral("pages"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(kGap));
    // Equal stretches at both ends keep the three controls together in the centre.
    row->addStretch(1);
    row->addWidget(m_previous, 0, Qt::AlignVCenter);
    row->addWidget(m_menu, 0, Qt::AlignVCenter);
    row->addWidget(m_next, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

QWidget* SlidePagination::buildCircle(bool forward, bool enabled)
{
    const CircleLook look = resolveCircleLook(enabled);
    std::function<void()> onTap;
    // Left empty for a disabled circle, so its container gets no tap handler to call.
    if (enabled)
        onTap = [this, forward] { forward ? next() : previous(); };
    WContainer::Params params {
        .child
        = new WIcon(forward ? QStringLiteral("chevron.right") : QStringLiteral("chevron.left"), 20, look.chevron),
        .onTap = std::move(onTap),
        .size = look.size,
        .radius = 999,
        .color = look.fill,
        .center = true,
    };
    // Has to be set before the container is made from `params` below.
    if (look.shadow)
        params.boxShadow = myShadow().dropShadow1;
    auto* circle = new WContainer(params);
    // The fade sits on a holder: the container manages an effect of its own.
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(circle);
    holder->setObjectName(forward ? QStringLiteral("next") : QStringLiteral("previous"));
    holder->setEnabled(enabled);
    if (enabled) {
        circle->setCursor(Qt::PointingHandCursor);
    } else {
        // setGraphicsEffect() makes the holder the owner of the effect. An enabled circle gets
        // none.
        auto* fade = new QGraphicsOpacityEffect(holder);
        fade->setOpacity(look.opacity);
        holder->setGraphicsEffect(fade);
    }
    return holder;
}

void SlidePagination::previous()
{
    // The limits are checked here as well, so a direct call at the first page does nothing. The
    // callback may be empty, and calling an empty std::function throws.
    if (previousEnabled(m_index, m_count) && m_onChanged)
        m_onChanged(m_index - 1);
}

void SlidePagination::next()
{
    if (nextEnabled(m_index, m_count) && m_onChanged)
        m_onChanged(m_index + 1);
}

void SlidePagination::choose(const QString& id)
{
    // Done before the callback, so whoever it reaches finds the menu marked as closed and the
    // chevron turned back.
    setMenuOpen(false);
    bool ok = false;
    // Ids come from menuItems(), so "3" means the fourth page; text that is not a number leaves
    // `ok` false and is dropped.
    const int index = id.toInt(&ok);
    // Choosing the page shown reports it too.
    if (ok && m_onChanged)
        m_onChanged(index);
}

void SlidePagination::setMenuOpen(bool open)
{
    // Sets the given state instead of toggling it, so closing twice, once from choose() and once
    // from the menu's onClose, ends in the same state.
    m_menuOpen = open;
    m_chevron->setRotated(open);
}
