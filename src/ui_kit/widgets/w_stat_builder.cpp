/*
 * Chooses one view by the load state while the widget is constructed and puts it in a layout
 * without margins. No code here swaps the view afterwards, so a changed state needs a new widget.
 * A builder that was not supplied falls back to the spinner, the default error column or an empty
 * widget.
 */
#include "ui_kit/widgets/w_stat_builder.h"

#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading.h"
#include "kit/w_i18n.h"
#include "ui_kit/widgets/w_button.h"
#include "ui_kit/widgets/w_flex.h"
#include "ui_kit/widgets/w_text.h"

#include <QVBoxLayout>

namespace {

QWidget* centredSpinner(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new WLoading(12, std::nullopt, true), 0, Qt::AlignCenter);
    return box;
}

} // namespace

WStatBuilder::WStatBuilder(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    // Installed on this widget before a view is made, so the final addWidget also adopts a view
    // built without a parent, as the default error column is.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    switch (m_options.stat) {
    case WStat::unset:
        m_shown = centredSpinner(this);
        break;
    case WStat::loading:
        m_shown = m_options.loadingBuilder ? m_options.loadingBuilder(this) : centredSpinner(this);
        break;
    case WStat::error:
        m_shown = m_options.errorBuilder ? m_options.errorBuilder(this) : buildDefaultError();
        break;
    case WStat::success:
        m_shown = m_options.builder ? m_options.builder(this) : new QWidget(this);
        break;
    }
    layout->addWidget(m_shown);
}

QWidget* WStatBuilder::buildDefaultError()
{
    WTextStyle label;
    label.fontSize = 13_sp;
    label.fontWeight = 500;
    label.color = WColor(0xFFFFFFFF);
    // The handler holds its own copy of `onRetry`, not a pointer to this widget. Without an
    // `onRetry` the button still shows and a tap does nothing.
    auto* retry = new WButton(
        myColorTheme().primary, WRow::center({ new WText(wTr(Msg::commonRefresh), WTextOptions { label }) }), true,
        [onRetry = m_options.onRetry] {
            if (onRetry)
                onRetry();
        },
        QMarginsF(12_w, 1_h, 12_w, 1_h), 8);
    retry->setObjectName(QStringLiteral("WStatBuilderRetry"));
    WColumnCenterOptions column;
    column.gap = 12_h;
    // In the theme's text colour: the palette's stays dark in dark mode.
    WTextStyle message;
    message.color = myColorTheme().text;
    return WColumn::center({ new WText(wTr(Msg::commonSomethingWentWrong), WTextOptions { message }), retry }, column);
}
