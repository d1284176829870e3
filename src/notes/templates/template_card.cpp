/*
 * Shows a template entry as a pressable card with icon, title and subtitle, and reports presses
 * through the callbacks in its parameters. The card body and the corner buttons all go through
 * tap: the body sends an empty string, the buttons send "pin" or "edit", so one callback can tell
 * them apart. The menu of a customized entry reports through its own callback. Colours and main
 * sizes are resolved once at construction. The corner buttons lie outside the layout, so
 * resizeEvent has to place them.
 */
#include "notes/templates/template_card.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_i18n.h"
#include "notes/templates/template_sheet_entries.h"
#include "ui_kit/controls/w_context_menu.h"
#include "ui_kit/controls/w_image_views.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {

int templateCardPx(double value)
{
    return int(std::lround(value));
}

} // namespace

// Reads the theme and screen scale as they are at the call; the returned value does not follow
// later changes. A pinned entry gets the filled star in the primary colour, another the outline
// star at 40 percent of the text colour.
TemplateCardLook TemplateCardLook::resolve(bool pinned)
{
    const WColorTheme& colors = myColorTheme();
    TemplateCardLook look;
    look.height = 127_h;
    look.radius = 12_r;
    look.background = theming(WColors::white, colors.neutral1.withOpacity(0.08));
    look.shadows = theming(myShadow().dropShadow1, WShadowList {});
    look.starSymbol = pinned ? QStringLiteral("star.fill") : QStringLiteral("star");
    look.starColor = pinned ? colors.primary : colors.text.withOpacity(0.4);
    look.subtitleColor = colors.text.withOpacity(0.5);
    return look;
}

// The look is resolved from m_params because params has already been moved from; this relies on
// m_params being declared before m_look in the class.
TemplateCard::TemplateCard(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_look(TemplateCardLook::resolve(m_params.entry.isPinned))
{
    setObjectName(QStringLiteral("TemplateCard"));
    setProperty("entryId", m_params.entry.id);
    const ActionItem& entry = m_params.entry;
    const WTextTheme& texts = myTextTheme();

    WTextStyle subtitleStyle = texts.mainbodySmall;
    subtitleStyle.color = m_look.subtitleColor;
    auto* title
        = new WText(entry.title, { .style = texts.titleSmall, .maxLines = 1, .overflow = WTextOverflow::ellipsis });
    title->setObjectName(QStringLiteral("title"));
    // Only a missing description falls back to the prompt; one that is present but empty is shown
    // as it is.
    m_subtitle = new WText(entry.description.value_or(entry.prompt),
        { .style = subtitleStyle, .maxLines = 2, .overflow = WTextOverflow::ellipsis });
    m_subtitle->setObjectName(QStringLiteral("subtitle"));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // The right margin keeps the text clear of the corner buttons: 14_w of surface padding plus
    // 20_w here equals a button's 28_w plus its 6_w inset, 34_w in all.
    column->setContentsMargins(0, 0, templateCardPx(20_w), 0);
    column->setSpacing(templateCardPx(6_h));
    column->addWidget(new WImageLikeImage(entry.icon, 24_w, 22), 0, Qt::AlignLeft);
    column->addWidget(title);
    column->addWidget(m_subtitle);
    // Takes up the spare height, so the rows stay together at the top.
    column->addStretch(1);

    // The callbacks capture this guarded pointer, so one that runs after the card is destroyed
    // does nothing.
    QPointer<TemplateCard> self(this);
    m_surface = new WContainer({
        .child = content,
        .onTap =
            [self] {
                if (self)
                    self->tap(QString());
            },
        .radius = m_look.radius,
        .color = m_look.background,
        .boxShadow = m_look.shadows,
        .padding = QMarginsF(14_w, 14_h, 14_w, 12_h),
        .pressedOpacity = 0.7,
    });
    // The outermost widget for the layout: the surface itself, or the menu wrapped around it when
    // the entry is customized.
    QWidget* shown = m_surface;
    if (entry.isCustomized) {
        m_menu = new WContextMenu(
            { WContextMenuItemV2::deleteItem() },
            [self](const QString& action) {
                if (self && self->m_params.onMenu)
                    self->m_params.onMenu(action);
            },
            m_surface);
        shown = m_menu;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shown);

    // The empty entry gets no corner buttons, which is why resizeEvent tests both pointers before
    // using them.
    if (entry.id != TemplateSheetEntries::kEmpty) {
        const auto cornerButton = [this, self](const QString& symbol, WColor color, const QString& action) {
            auto* button = new WContainer({ .child = new WIcon(symbol, 16_w, color),
                                              .onTap =
                                                  [self, action] {
                                                      if (self)
                                                          self->tap(action);
                                                  },
                                              .size = 28_w,
                                              .center = true },
                this);
            button->setObjectName(action == QLatin1String("pin") ? QStringLiteral("star") : QStringLiteral("more"));
            return button;
        };
        m_star = cornerButton(m_look.starSymbol, m_look.starColor, QStringLiteral("pin"));
        m_more = cornerButton(QStringLiteral("ellipsis"), m_look.subtitleColor, QStringLiteral("edit"));
    }
    setFixedHeight(templateCardPx(m_look.height));
}

QSize TemplateCard::sizeHint() const
{
    return { templateCardPx(200_w), templateCardPx(m_look.height) };
}

// Same height as the size hint, but a layout may narrow the card to 80_w, less than half its
// preferred 200_w.
QSize TemplateCard::minimumSizeHint() const
{
    return { templateCardPx(80_w), templateCardPx(m_look.height) };
}

void TemplateCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int inset = templateCardPx(6_w);
    if (m_star) {
        // On a card 200 wide with a button of 28 and an inset of 6, the star lands at x = 166, y =
        // 6. At a height of 127 the lower button gets y = 93.
        m_star->move(width() - m_star->width() - inset, inset);
        // Keeps the button above the surface, which fills the whole card and takes presses itself.
        m_star->raise();
    }
    if (m_more) {
        m_more->move(width() - m_more->width() - inset, height() - m_more->height() - inset);
        m_more->raise();
    }
}

void TemplateCard::tap(const QString& action) const
{
    // The callback is optional; without it a press has no effect.
    if (m_params.onTap)
        m_params.onTap(action);
}
