/*
 * Puts a bullet and a text side by side in one row, the text taking the width left over.
 */
#include "ui_kit/widgets/w_li.h"

#include "kit/theme/w_screen_util.h"
#include "ui_kit/widgets/w_default_text_style.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>

WLi::WLi(const Params& params, QWidget* parent)
    : QWidget(parent)
    , m_leading(params.leading ? params.leading : new WText(QStringLiteral("-")))
    , m_text(new WText(params.text.value_or(QString()), { .style = params.style }))
    , m_gap(params.gap ? *params.gap : 4_w)
{
    // The text was handed the style directly; the dash was created without one and depends on this
    // call.
    if (params.style)
        WDefaultTextStyle::apply(this, *params.style);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(WRow::start({ m_leading, wExpanded(m_text) }, m_gap));
}
